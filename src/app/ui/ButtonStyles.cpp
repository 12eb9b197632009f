#include "app/ui/ButtonStyles.h"

#include "app/ui/Palette.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>

namespace lc {

namespace {

constexpr double kDisabledOpacity = 0.3;
constexpr int kButtonFontPixels = 13;

constexpr const char* kTitleColor = "lcTitleColor";
constexpr const char* kBorderColor = "lcBorderColor";
constexpr const char* kBorderWidth = "lcBorderWidth";
constexpr const char* kCornerRadius = "lcCornerRadius";
constexpr const char* kBackground = "lcBackground";
constexpr const char* kClipped = "lcClipped";

constexpr double kHoverLight = 0.10;
constexpr double kPressLight = 0.20;

// The colour with white laid over it at `amount`; a clear face becomes a faint white one.
QColor lightened(const QColor& c, double amount)
{
    if (c.alpha() == 0)
        return QColor::fromRgbF(1, 1, 1, static_cast<float>(amount));
    const auto mix = [amount](float channel) { return static_cast<float>(channel + (1 - channel) * amount); };
    return QColor::fromRgbF(mix(c.redF()), mix(c.greenF()), mix(c.blueF()), c.alphaF());
}

QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

void store(QAbstractButton* button, const ButtonLook& look)
{
    button->setProperty(kTitleColor, look.titleColor);
    button->setProperty(kBorderColor, look.borderColor);
    button->setProperty(kBorderWidth, look.borderWidth);
    button->setProperty(kCornerRadius, look.cornerRadius ? QVariant(*look.cornerRadius) : QVariant());
    button->setProperty(kBackground, look.background);
    button->setProperty(kClipped, look.clipped);

    const double radius = look.cornerRadius.value_or(0);
    // Under the pointer and pressed the face lightens; with the keyboard focus the border turns cyan.
    const QString sheet = QStringLiteral("QAbstractButton { color: %1; background-color: %2; border: %3px solid %4; "
                                         "border-radius: %5px; padding: 0px; font-size: %6px; }"
                                         "QAbstractButton:hover { background-color: %7; }"
                                         "QAbstractButton:pressed { background-color: %8; }"
                                         "QAbstractButton:focus { border: %9px solid %10; }")
                              .arg(rgba(look.titleColor), rgba(look.background))
                              .arg(look.borderWidth)
                              .arg(rgba(look.borderColor))
                              .arg(radius)
                              .arg(kButtonFontPixels)
                              .arg(rgba(lightened(look.background, kHoverLight)), rgba(lightened(look.background, kPressLight)))
                              .arg(std::max(2.0, look.borderWidth))
                              .arg(rgba(Palette::accentCyan()));
    // The same sheet given again changes nothing to be seen, but would be parsed and the button polished
    // anew (a page sets its buttons' looks as it is made and again as it appears).
    if (button->styleSheet() != sheet)
        button->setStyleSheet(sheet);
}

void applyOutline(QAbstractButton* button, const QColor& background, const QColor& tint,
                  std::optional<double> cornerRadius, bool clipped)
{
    ButtonLook look = buttonLook(button);
    look.titleColor = tint;
    look.clipped = clipped;
    look.borderColor = tint;
    look.borderWidth = 1;
    if (cornerRadius)
        look.cornerRadius = cornerRadius;
    look.background = background;
    store(button, look);
}

class ButtonFader final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange)
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                fade(button);
        return false;
    }

private:
    static void fade(QAbstractButton* button)
    {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        if (!effect) {
            if (button->isEnabled())
                return;
            effect = new QGraphicsOpacityEffect(button);
            button->setGraphicsEffect(effect);
        }
        effect->setOpacity(button->isEnabled() ? 1.0 : kDisabledOpacity);
    }
};

} // namespace

ButtonLook buttonLook(const QAbstractButton* button)
{
    ButtonLook look;
    if (const QVariant v = button->property(kTitleColor); v.isValid())
        look.titleColor = v.value<QColor>();
    if (const QVariant v = button->property(kBorderColor); v.isValid())
        look.borderColor = v.value<QColor>();
    look.borderWidth = button->property(kBorderWidth).toDouble();
    if (const QVariant v = button->property(kCornerRadius); v.isValid())
        look.cornerRadius = v.toDouble();
    if (const QVariant v = button->property(kBackground); v.isValid())
        look.background = v.value<QColor>();
    look.clipped = button->property(kClipped).toBool();
    return look;
}

void applyOutlineStyle(QAbstractButton* button, const QColor& background, const QColor& tint, double cornerRadius)
{
    applyOutline(button, background, tint, cornerRadius, false);
}

void applyClippedOutlineStyle(QAbstractButton* button, const QColor& background, const QColor& tint,
                              double cornerRadius)
{
    applyOutline(button, background, tint, cornerRadius, true);
}

int fittedButtonWidth(const QAbstractButton* button, int minimum)
{
    const ButtonLook look = buttonLook(button);
    QFont font = button->font();
    font.setPixelSize(kButtonFontPixels);
    const int title = QFontMetrics(font).horizontalAdvance(button->text());
    // Half the corner radius on each side keeps the first and last letters off the curve.
    const double inset = std::max(6.0, look.cornerRadius.value_or(0) / 2) + look.borderWidth;
    return std::max(minimum, static_cast<int>(std::ceil(title + 2 * inset)));
}

void applyWhiteOutlineStyle(QAbstractButton* button, const QColor& background)
{
    applyOutline(button, background, Qt::white, 15, false);
}

void applyRedOutlineStyle(QAbstractButton* button, const QColor& background)
{
    applyOutline(button, background, Palette::warningRed(), 15, false);
}

void applySelectedStyle(QAbstractButton* button, bool selected)
{
    ButtonLook look = buttonLook(button);
    look.borderColor = Palette::borderSubtle();
    look.titleColor = selected ? Palette::accentCyan() : QColor(Qt::white);
    look.borderWidth = selected ? 1 : 0;
    look.background = selected ? Palette::titleBarBackground() : Palette::windowBackground();
    store(button, look);
}

void applyEnabledStyle(QAbstractButton* button, bool enabled)
{
    ButtonLook look = buttonLook(button);
    look.titleColor = enabled ? Palette::accentCyan() : Palette::textDisabled();
    look.background = enabled ? Palette::windowBackground() : Palette::titleBarBackground();
    store(button, look);
}

void setTitleColor(QAbstractButton* button, const QColor& color)
{
    ButtonLook look = buttonLook(button);
    look.titleColor = color;
    store(button, look);
}

void installButtonFading()
{
    auto* app = QCoreApplication::instance();
    static constexpr const char* kFaderName = "lcButtonFader";
    if (!app || app->findChild<QObject*>(QString::fromLatin1(kFaderName), Qt::FindDirectChildrenOnly))
        return;
    auto* fader = new ButtonFader(app);
    fader->setObjectName(QString::fromLatin1(kFaderName));
    app->installEventFilter(fader);
}

double buttonOpacity(const QWidget* button)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(button->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

} // namespace lc
