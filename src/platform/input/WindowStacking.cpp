#include "platform/input/WindowStacking.h"

#include <QGuiApplication>

namespace lc {

namespace {

std::optional<WindowStacking::FloatingControls>& testAnswer()
{
    static std::optional<WindowStacking::FloatingControls> answer;
    return answer;
}

} // namespace

WindowStacking::FloatingControls WindowStacking::floatingControls()
{
    if (testAnswer())
        return *testAnswer();
    // Qt's Wayland platforms are "wayland", "wayland-egl" and the like.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ? FloatingControls::ordinaryWindow
                                                                                 : FloatingControls::screenOverlay;
}

void WindowStacking::setFloatingControlsForTesting(std::optional<FloatingControls> kind)
{
    testAnswer() = kind;
}

} // namespace lc
