#include "app/maincontrol/MCDeviceCell.h"

#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/Palette.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace lc {

namespace {

constexpr int kSwitchSize = 30;
constexpr int kIconLeading = 36;
constexpr int kTextGap = 3;
constexpr int kTextHeight = 17;
constexpr int kMoreTrailing = 10;

// Rows are made anew on every reload: their pictures are drawn once per size and kept.
const QIcon& cachedIcon(const QString& off, const QString& on)
{
    static QHash<QString, QIcon> icons;
    const QString key = off + QLatin1Char('|') + on;
    auto found = icons.find(key);
    if (found == icons.end()) {
        QIcon icon;
        icon.addPixmap(ImageAsset::pixmap(off, QSize(kSwitchSize, kSwitchSize)), QIcon::Normal, QIcon::Off);
        if (!on.isEmpty())
            icon.addPixmap(ImageAsset::pixmap(on, QSize(kSwitchSize, kSwitchSize)), QIcon::Normal, QIcon::On);
        found = icons.insert(key, icon);
    }
    return *found;
}

// Rows are many and rebuilt often: plain buttons that draw only their picture, and a focus ring, without
// a style sheet each (a style sheet per widget costs more than the rest of the row together). Return
// presses them as Space does.
class SwitchButton : public QPushButton {
public:
    explicit SwitchButton(QWidget* parent) : QPushButton(parent) { setAutoDefault(true); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        icon().paint(&painter, rect(), Qt::AlignCenter, QIcon::Normal, isChecked() ? QIcon::On : QIcon::Off);
        if (hasFocus()) {
            painter.setPen(QPen(colorWithHex(u"25ffff"), 1));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
    }
};

} // namespace

MCDeviceCell::MCDeviceCell(QWidget* parent)
    : QWidget(parent), mainControlLine_(new QWidget(this)), statusImage_(new QLabel(this)), deviceText_(new QLabel(this)),
      touchButton_(makeSwitch("touchButton", QStringLiteral("admin_list_no_touch_normal"), QStringLiteral("admin_list_touch_normal"))),
      annotationButton_(makeSwitch("annotationButton", QStringLiteral("admin_list_no_note_normal"), QStringLiteral("admin_list_note_normal"))),
      visibleButton_(makeSwitch("visibleButton", QStringLiteral("admin_list_hide_normal"), QStringLiteral("admin_list_display_normal"))),
      dualScreenDisplayButton_(makeSwitch("dualScreenDisplayButton", QStringLiteral("control_windows_icon_extend_screen_display"),
                                          QStringLiteral("control_windows_icon_primary_screen_display"))),
      visibleLine_(new QWidget(this)), mainControlButton_(new SwitchButton(this))
{
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    mainControlLine_->setObjectName(QStringLiteral("mainControlLine"));
    mainControlLine_->setAutoFillBackground(true);
    QPalette accent = mainControlLine_->palette();
    accent.setColor(QPalette::Window, colorWithHex(u"25ffff"));
    mainControlLine_->setPalette(accent);
    mainControlLine_->hide();
    statusImage_->setObjectName(QStringLiteral("statusImage"));
    deviceText_->setObjectName(QStringLiteral("deviceText"));
    setTextAlpha(1.0);
    visibleLine_->setObjectName(QStringLiteral("visibleLine"));
    visibleLine_->setAutoFillBackground(true);
    QPalette faint = visibleLine_->palette();
    faint.setColor(QPalette::Window, colorWithHex(u"ffffff", 0.1));
    visibleLine_->setPalette(faint);
    mainControlButton_->setObjectName(QStringLiteral("mainControlButton"));
    mainControlButton_->setIcon(cachedIcon(QStringLiteral("admin_list_more_normal"), QString()));
    mainControlButton_->setIconSize(QSize(kSwitchSize, kSwitchSize));
    mainControlButton_->setCursor(Qt::PointingHandCursor);
    mainControlButton_->setAccessibleName(Localization::localized(QStringLiteral("TutorialMCHostDescription")));
    connect(mainControlButton_, &QPushButton::clicked, this, [this] { didMainControlClick(); });
    connect(touchButton_, &QPushButton::clicked, this, [this] { didTouchClick(); });
    connect(annotationButton_, &QPushButton::clicked, this, [this] { didAnnotationClick(); });
    connect(visibleButton_, &QPushButton::clicked, this, [this] { didVisibleClick(); });
    connect(dualScreenDisplayButton_, &QPushButton::clicked, this, [this] { didDualScreenDisplayClick(); });
}

QPushButton* MCDeviceCell::makeSwitch(const char* name, const QString& off, const QString& on)
{
    auto* button = new SwitchButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setIcon(cachedIcon(off, on));
    button->setIconSize(QSize(kSwitchSize, kSwitchSize));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(kSwitchSize, kSwitchSize);
    return button;
}

void MCDeviceCell::setStatusImage(const QString& name)
{
    statusImageName_ = name;
    statusImage_->setPixmap(name.isEmpty() ? QPixmap() : ImageAsset::pixmap(name, QSize(kSwitchSize, kSwitchSize)));
}

void MCDeviceCell::setName(const QString& name)
{
    name_ = name;
    deviceText_->setToolTip(name);
    relayout();
}

void MCDeviceCell::setTextAlpha(double alpha)
{
    textAlpha_ = alpha;
    QPalette colors = deviceText_->palette();
    colors.setColor(QPalette::WindowText, colorWithHex(u"ffffff", 0.85 * alpha));
    deviceText_->setPalette(colors);
}

void MCDeviceCell::setGroupEnd(bool groupEnd)
{
    lineLeading_ = groupEnd ? kGroupEndLineLeading : kLineLeading;
    lineAlpha_ = groupEnd ? 0.2 : 0.1;
    update();
}

void MCDeviceCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

QList<QWidget*> MCDeviceCell::keyboardOrder() const
{
    return {touchButton_, annotationButton_, dualScreenDisplayButton_, visibleButton_, mainControlButton_};
}

void MCDeviceCell::relayout()
{
    const int middle = (height() - kSwitchSize) / 2;
    mainControlLine_->setGeometry(4, (height() - 37) / 2, 3, 37);
    statusImage_->setGeometry(kIconLeading, middle, kSwitchSize, kSwitchSize);
    const int moreLeft = width() - kMoreTrailing - kSwitchSize;
    mainControlButton_->setGeometry(moreLeft, middle, kSwitchSize, kSwitchSize);
    annotationButton_->move(moreLeft - 4 - kSwitchSize, middle);
    visibleButton_->move(moreLeft - 4 - kSwitchSize, middle);
    touchButton_->move(annotationButton_->x() - 8 - kSwitchSize, middle);
    dualScreenDisplayButton_->move(visibleButton_->x() - 4 - kSwitchSize, middle);
    visibleLine_->setGeometry(moreLeft + visibleLineTrailing - 1, (height() - 26) / 2, 1, 26);
    const int textLeft = kIconLeading + kSwitchSize + kTextGap;
    const int textWidth = std::max(0, moreLeft + deviceTextTrailing - textLeft);
    deviceText_->setGeometry(textLeft, (height() - kTextHeight) / 2, textWidth, kTextHeight);
    deviceText_->setText(deviceText_->fontMetrics().elidedText(name_, Qt::ElideRight, textWidth));
}

void MCDeviceCell::paintEvent(QPaintEvent*)
{
    // The band begins where the row's content does; the margin before it holds only the own row's mark.
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, kIconLeading, height()), Palette::windowBackground());
    painter.fillRect(QRect(kIconLeading, 0, width() - kIconLeading, height()), colorWithHex(u"4b507a"));
    painter.fillRect(QRect(lineLeading_, height() - 1, width() - lineLeading_, 1), colorWithHex(u"ffffff", lineAlpha_));
}

void MCDeviceCell::report()
{
    if (delegate && device)
        delegate->refreshClient(*device);
}

void MCDeviceCell::didTouchClick()
{
    if (!device)
        return;
    device->touch = !device->touch;
    report();
}

void MCDeviceCell::didAnnotationClick()
{
    if (!device)
        return;
    device->annotation = !device->annotation;
    report();
}

void MCDeviceCell::didVisibleClick()
{
    if (!device)
        return;
    device->visible = !device->visible;
    report();
}

void MCDeviceCell::didDualScreenDisplayClick()
{
    if (!device)
        return;
    device->display = device->display == 0 ? 1 : 0;
    report();
}

void MCDeviceCell::didMainControlClick()
{
    if (delegate && device)
        delegate->showControllerSheet(*device);
}

} // namespace lc
