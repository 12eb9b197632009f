#include "RecordingInput.h"

namespace lc {

QString RecordingInput::keyText(KeySym key, KeyModifiers modifiers)
{
    QString text = QStringLiteral("key 0x%1").arg(key, 0, 16);
    const std::pair<KeyModifier, const char*> names[] = {{kShiftModifier, "shift"}, {kCapsLockModifier, "capslock"},
                                                         {kControlModifier, "control"}, {kAltModifier, "alt"},
                                                         {kSuperModifier, "super"}};
    for (const auto& [modifier, name] : names)
        if (modifiers & modifier)
            text += QLatin1Char(' ') + QLatin1String(name);
    return text;
}

QString RecordingInput::pointText(QPointF point)
{
    return QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
}

bool RecordingInput::pressKey(KeySym key, KeyModifiers modifiers)
{
    if (!injectorAvailable || key == keysym::kNone || missingKeys.contains(key))
        return false;
    calls.append(keyText(key, modifiers));
    return true;
}

void RecordingInput::moveCursor(QPointF point)
{
    if (injectorAvailable)
        calls.append(QStringLiteral("move ") + pointText(point));
}

void RecordingInput::postMouseButton(MouseButton button, bool down, QPointF point, int clickCount)
{
    if (!injectorAvailable)
        return;
    calls.append(QStringLiteral("button %1 %2 %3%4")
                     .arg(button == MouseButton::left ? "left" : "right", down ? "down" : "up", pointText(point),
                          clickCount == 2 ? QStringLiteral(" x2") : QString()));
}

void RecordingInput::postMouseDrag(MouseButton button, QPointF point)
{
    if (injectorAvailable)
        calls.append(QStringLiteral("drag %1 %2").arg(button == MouseButton::left ? "left" : "right", pointText(point)));
}

void RecordingInput::postScroll(int verticalPixels, int horizontalPixels)
{
    if (injectorAvailable)
        calls.append(QStringLiteral("scroll %1 %2").arg(verticalPixels).arg(horizontalPixels));
}

bool RecordingInput::start(Handler handler)
{
    if (!tapAvailable)
        return false;
    ++starts;
    running_ = true;
    handler_ = std::move(handler);
    return true;
}

void RecordingInput::stop()
{
    if (!running_)
        return;
    ++stops;
    running_ = false;
    handler_ = nullptr;
}

void RecordingInput::play(const KeyTapEvent& event)
{
    if (running_ && handler_) {
        const Handler receiver = handler_;
        receiver(event);
    }
}

} // namespace lc
