#include "app/nettest/NetworkTestStepView.h"

#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/Palette.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace lc {

namespace {

constexpr QSize kTitleImageSize{242, 134};
constexpr int kTitleImageTop = 85;
constexpr int kIpTop = 132;
constexpr QSize kIpSize{180, 20};
constexpr QSize kNameSize{180, 40};
constexpr int kLoadingSide = 30;
constexpr QSize kStopSize{150, 24};
constexpr int kStopBottom = 24;
constexpr int kRotationMs = 2000;
constexpr int kFrameMs = 40;

QLabel* makeLabel(QWidget* parent, const QColor& color, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setAlignment(alignment);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
    return label;
}

} // namespace

RotatingImage::RotatingImage(QWidget* parent)
    : QWidget(parent), image_(ImageAsset::image(QStringLiteral("loading"), QSize(64, 64)))
{
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ -= 360.0 * kFrameMs / kRotationMs;
        if (angle_ <= -360.0)
            angle_ += 360.0;
        update();
    });
}

void RotatingImage::startRotationAnimation()
{
    timer_.start(kFrameMs);
}

void RotatingImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(-angle_);
    const QRectF target(-width() / 2.0, -height() / 2.0, width(), height());
    painter.drawImage(target, image_);
}

NetworkTestStepView::NetworkTestStepView(const QString& statusKey, bool showsPercentage, QWidget* parent)
    : QWidget(parent), statusKey_(statusKey), showsPercentage_(showsPercentage), titleImage_(new QLabel(this)),
      ipText_(makeLabel(this, Qt::white, Qt::AlignCenter)),
      deviceNameText_(makeLabel(this, colorWithHex(u"25FFFF"), Qt::AlignHCenter | Qt::AlignTop)),
      line_(new QWidget(this)), loadingImage_(new RotatingImage(this)),
      statusText_(makeLabel(this, Qt::white, Qt::AlignLeft | Qt::AlignVCenter)), stopButton_(new QPushButton(this))
{
    // The page's own colour, also where it scrolls on a small screen.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, colorWithHex(u"383C60"));
    setPalette(background);
    titleImage_->setPixmap(ImageAsset::pixmap(QStringLiteral("ScaningNetworkdisplay"), kTitleImageSize));
    titleImage_->setFixedSize(kTitleImageSize);
    titleImage_->setScaledContents(true);
    // Read once: the view keeps the board it was made for.
    ipText_->setText(HomeManger::shared().networkTestIP);
    deviceNameText_->setText(HomeManger::shared().networkTestDevice);
    deviceNameText_->setWordWrap(true);
    line_->setAutoFillBackground(true);
    QPalette lineColors = line_->palette();
    lineColors.setColor(QPalette::Window, colorWithHex(u"FFFFFF", 0.3));
    line_->setPalette(lineColors);
    statusText_->setAutoFillBackground(true);
    QPalette statusColors = statusText_->palette();
    statusColors.setColor(QPalette::Window, colorWithHex(u"383C60"));
    statusText_->setPalette(statusColors);
    setProgress(0);
    stopButton_->setObjectName(QStringLiteral("stopButton"));
    stopButton_->setText(Localization::localized(QStringLiteral("NetworkScanStopButton")));
    stopButton_->setFocusPolicy(Qt::StrongFocus);
    applyOutlineStyle(stopButton_, colorWithHex(u"3F446D"), Qt::white, 12);
    QObject::connect(stopButton_, &QPushButton::clicked, this, [this] {
        if (delegate_)
            delegate_->didSelectStop();
    });
}

void NetworkTestStepView::setProgress(int percent)
{
    const QString format = Localization::localized(statusKey_);
    statusText_->setText(showsPercentage_ ? format.arg(QString::number(percent) + QLatin1Char('%')) : format);
}

int NetworkTestStepView::contentTop() const
{
    return loadingImage_->geometry().bottom() + 1;
}

void NetworkTestStepView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int centre = width() / 2;
    titleImage_->move(centre - kTitleImageSize.width() / 2, kTitleImageTop);
    ipText_->setGeometry(centre - kIpSize.width() / 2, kIpTop, kIpSize.width(), kIpSize.height());
    deviceNameText_->setGeometry(centre - kNameSize.width() / 2, kIpTop + kIpSize.height(), kNameSize.width(),
                                 kNameSize.height());
    const int lineTop = kTitleImageTop + kTitleImageSize.height() + 31;
    line_->setGeometry(kMargin, lineTop, width() - 2 * kMargin, 1);
    const int loadingTop = lineTop + 1 + 25;
    loadingImage_->setGeometry(kMargin, loadingTop, kLoadingSide, kLoadingSide);
    const int statusLeft = kMargin + kLoadingSide + 11;
    statusText_->setGeometry(statusLeft, loadingTop + (kLoadingSide - 20) / 2,
                             std::min(344, width() - statusLeft - kMargin), 20);
    stopButton_->setGeometry(centre - kStopSize.width() / 2, height() - kStopBottom - kStopSize.height(),
                             kStopSize.width(), kStopSize.height());
    layoutContent();
}

} // namespace lc
