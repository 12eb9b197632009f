#include "app/home/HomeView.h"

#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/home/HomeButton.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/PageParts.h"
#include "app/ui/Palette.h"
#include "platform/foundation/NotificationCenter.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace lc {

namespace {

// The layout measured from the top of the banner, which lies right under the window's toolbar.
constexpr int kSideMargin = 30;
constexpr int kSectionTitleTop = 27;
constexpr int kSectionTitleHeight = 20;
constexpr int kButtonGap = 7;
constexpr QSize kBigButtonSize{366, 124};
constexpr int kBigButtonSpacing = 9;
constexpr int kLineGap = 20;
constexpr int kSecondTitleGap = 27;
constexpr QSize kSmallButtonSize{116, 124};
constexpr int kSmallButtonSpacing = 9;
constexpr int kDisconnectGap = 34;
constexpr QSize kDisconnectSize{250, 30};
constexpr int kBannerHeight = 46;
constexpr int kBannerTextShift = 19;
constexpr int kBannerTextHeight = 18;
constexpr int kBannerImageGap = 8;
constexpr int kBannerImageSize = 30;

QString localized(const char* key)
{
    return Localization::localized(QString::fromLatin1(key));
}

} // namespace

HomeView::HomeView(QWidget* parent)
    : QWidget(parent), screenSharingContentText_(makeSectionTitle("HomeMirrorIFPTitle")),
      screenButton_(makeBigButton(FeatureCategory::screen, "mirror", kMirrorButtonTitleKey)),
      ifpButton_(makeBigButton(FeatureCategory::IFP, "sync", "HomeIFButtonTitle")), line_(new QWidget(this)),
      mediaShareContentText_(makeSectionTitle("HomeMirrorTypeTitle")),
      videoButton_(makeButton(FeatureCategory::video, "video", "HomeVideoButtonTitle")),
      cameraButton_(makeButton(FeatureCategory::camera, "camera", "HomeCameraButtonTitle")),
      imageButton_(makeButton(FeatureCategory::image, "photo", "HomeImageButtonTitle")),
      disconnectButton_(new QPushButton(localized("HomeCloseConnectButtonTitle"), this)),
      doNotDisturbView_(new QWidget(this)), doNotDisturbImage_(new QLabel(doNotDisturbView_)),
      doNotDisturbText_(new QLabel(localized("DoNotDisturbDescription"), doNotDisturbView_))
{
    setObjectName(QStringLiteral("HomeView"));
    fillWithPageBackground(this);
    line_->setAutoFillBackground(true);
    QPalette linePalette = line_->palette();
    linePalette.setColor(QPalette::Window, Qt::white);
    line_->setPalette(linePalette);

    disconnectButton_->setObjectName(QStringLiteral("disconnectButton"));
    disconnectButton_->setCursor(Qt::PointingHandCursor);
    disconnectButton_->setFocusPolicy(Qt::StrongFocus);
    applyWhiteOutlineStyle(disconnectButton_, Palette::windowBackground());
    connect(disconnectButton_, &QPushButton::clicked, this, [this] { didDisconnectClick(); });
    // Tab follows the page as it reads: the screen and the board, then image, video, camera, then disconnect.
    QWidget::setTabOrder(screenButton_, ifpButton_);
    QWidget::setTabOrder(ifpButton_, imageButton_);
    QWidget::setTabOrder(imageButton_, videoButton_);
    QWidget::setTabOrder(videoButton_, cameraButton_);
    QWidget::setTabOrder(cameraButton_, disconnectButton_);

    const QColor bannerColor = colorWithHex(u"FA6D6D");
    doNotDisturbView_->setObjectName(QStringLiteral("doNotDisturbView"));
    doNotDisturbView_->setAutoFillBackground(true);
    QPalette banner = doNotDisturbView_->palette();
    banner.setColor(QPalette::Window, bannerColor);
    doNotDisturbView_->setPalette(banner);
    doNotDisturbImage_->setPixmap(
        ImageAsset::pixmap(QStringLiteral("mac_client_mediapage_disturb"), QSize(kBannerImageSize, kBannerImageSize)));
    doNotDisturbText_->setTextFormat(Qt::PlainText);
    doNotDisturbText_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: %1; }").arg(bannerColor.name()));
    doNotDisturbView_->hide();

    layoutViews();
}

QLabel* HomeView::makeSectionTitle(const char* key)
{
    QLabel* label = makeCaption(localized(key), Qt::white, this);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSizeF(13);
    label->setFont(font);
    return label;
}

void HomeView::setUpButton(HomeButton* button, FeatureCategory category, const char* image, const char* titleKey)
{
    const QString base = QString::fromLatin1(image);
    button->setObjectName(base == QLatin1String("mirror") ? QStringLiteral("screenButton")
                          : base == QLatin1String("sync") ? QStringLiteral("ifpButton")
                          : base == QLatin1String("photo") ? QStringLiteral("imageButton")
                                                           : base + QStringLiteral("Button"));
    button->setProperty("tag", static_cast<int>(rawValue(category)));
    button->setImages(base + QStringLiteral("_normal"), base + QStringLiteral("_selected"));
    button->setTitleText(localized(titleKey));
    button->setChecked(HomeManger::shared().activeFeature == category);
    connect(button, &QAbstractButton::clicked, this, [this, button] { didCategoryClick(button); });
}

HomeBigButton* HomeView::makeBigButton(FeatureCategory category, const char* image, const char* titleKey)
{
    auto* button = new HomeBigButton(this);
    const bool screenActive = category == FeatureCategory::screen && HomeManger::shared().activeFeature == category;
    setUpButton(button, category, image, screenActive ? kMirroringButtonTitleKey : titleKey);
    return button;
}

HomeButton* HomeView::makeButton(FeatureCategory category, const char* image, const char* titleKey)
{
    auto* button = new HomeButton(this);
    setUpButton(button, category, image, titleKey);
    return button;
}

void HomeView::layoutViews()
{
    const int contentWidth = kWidth - 2 * kSideMargin;
    const int centre = kWidth / 2;
    screenSharingContentText_->setGeometry(kSideMargin, kSectionTitleTop, contentWidth, kSectionTitleHeight);
    int top = kSectionTitleTop + kSectionTitleHeight + kButtonGap;
    screenButton_->setGeometry(centre - kBigButtonSize.width() / 2, top, kBigButtonSize.width(), kBigButtonSize.height());
    top += kBigButtonSize.height() + kBigButtonSpacing;
    ifpButton_->setGeometry(centre - kBigButtonSize.width() / 2, top, kBigButtonSize.width(), kBigButtonSize.height());
    top += kBigButtonSize.height() + kLineGap;
    line_->setGeometry(kSideMargin, top, contentWidth, 1);
    top += 1 + kSecondTitleGap;
    mediaShareContentText_->setGeometry(kSideMargin, top, contentWidth, kSectionTitleHeight);
    top += kSectionTitleHeight + kButtonGap;
    // Photos, videos, camera from left to right, videos in the middle.
    const int videoLeft = centre - kSmallButtonSize.width() / 2;
    videoButton_->setGeometry(videoLeft, top, kSmallButtonSize.width(), kSmallButtonSize.height());
    imageButton_->setGeometry(videoLeft - kSmallButtonSpacing - kSmallButtonSize.width(), top,
                              kSmallButtonSize.width(), kSmallButtonSize.height());
    cameraButton_->setGeometry(videoLeft + kSmallButtonSize.width() + kSmallButtonSpacing, top,
                               kSmallButtonSize.width(), kSmallButtonSize.height());
    top += kSmallButtonSize.height() + kDisconnectGap;
    disconnectButton_->setGeometry(centre - kDisconnectSize.width() / 2, top, kDisconnectSize.width(),
                                   kDisconnectSize.height());

    doNotDisturbView_->setGeometry(0, 0, kWidth, kBannerHeight);
    // The banner's text is centred a little right of the middle to leave room for its picture; a text
    // wider than the banner allows is cut at the banner's edge rather than overlapping the picture.
    const int textWidth = std::min(doNotDisturbText_->sizeHint().width(),
                                   kWidth - 2 * (kBannerImageSize + kBannerImageGap + kBannerTextShift));
    const int textLeft = kWidth / 2 + kBannerTextShift - textWidth / 2;
    doNotDisturbText_->setWordWrap(doNotDisturbText_->sizeHint().width() > textWidth);
    const int textHeight = doNotDisturbText_->wordWrap() ? kBannerHeight - 4 : kBannerTextHeight;
    doNotDisturbText_->setGeometry(textLeft, (kBannerHeight - textHeight) / 2, textWidth, textHeight);
    doNotDisturbImage_->setGeometry(textLeft - kBannerImageGap - kBannerImageSize, (kBannerHeight - kBannerImageSize) / 2,
                                    kBannerImageSize, kBannerImageSize);
    doNotDisturbView_->raise();
    setMinimumSize(kWidth, kHeight);
}

HomeButton* HomeView::button(FeatureCategory category) const
{
    switch (category) {
    case FeatureCategory::camera: return cameraButton_;
    case FeatureCategory::IFP: return ifpButton_;
    case FeatureCategory::screen: return screenButton_;
    case FeatureCategory::image: return imageButton_;
    case FeatureCategory::video: return videoButton_;
    case FeatureCategory::none: break;
    }
    return nullptr;
}

std::array<HomeButton*, 5> HomeView::categoryButtons() const
{
    return {cameraButton_, ifpButton_, screenButton_, imageButton_, videoButton_};
}

bool HomeView::acceptsClick(bool needWaitClose, bool needWaitReady, FeatureCategory active, FeatureCategory clicked)
{
    if (needWaitClose || needWaitReady)
        return false;
    return clicked == FeatureCategory::screen || clicked != active;
}

void HomeView::didCategoryClick(HomeButton* sender)
{
    HomeManger& home = HomeManger::shared();
    const std::optional<FeatureCategory> category = featureCategoryFromRaw(sender->property("tag").toInt());
    if (home.needWaitClose || home.needWaitReady) {
        // The click toggled the button; the page puts every button back as the session stands.
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateFeatureButton));
        return;
    }
    if (!category)
        return;
    if (!acceptsClick(false, false, home.activeFeature, *category)) {
        sender->setChecked(true);
        return;
    }
    if (delegate_)
        delegate_->didCategoryClick(*category);
}

void HomeView::didDisconnectClick()
{
    if (delegate_)
        delegate_->didDisconnectClick();
}

} // namespace lc
