#include "platform/input/X11InputInjector.h"

#include "platform/input/X11Display.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <array>

namespace lc {

namespace {

// X pointer buttons: 4 and 5 scroll up and down, 6 and 7 left and right.
constexpr unsigned kLeftButton = 1;
constexpr unsigned kRightButton = 3;
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;
constexpr unsigned kWheelLeft = 6;
constexpr unsigned kWheelRight = 7;

} // namespace

struct X11InputInjector::State {
    explicit State(QByteArray displayName) : connection(std::move(displayName)) {}

    X11Display connection;
    // Set once the connection is open.
    Display* display = nullptr;
    // Scrolled pixels that did not yet make a whole wheel step.
    int verticalRest = 0;
    int horizontalRest = 0;

    Display* open()
    {
        display = connection.open(
            [](const QByteArray& name) {
                LC_LOG_ERROR("[InputInjector] cannot open the X display {}: keys and touches from the board are off",
                             name);
            },
            [](Display* candidate, const QByteArray& name) {
                int eventBase = 0, errorBase = 0, major = 0, minor = 0;
                if (!XTestQueryExtension(candidate, &eventBase, &errorBase, &major, &minor)) {
                    LC_LOG_ERROR("[InputInjector] the X server of display {} has no XTEST extension: keys and "
                                 "touches from the board are off",
                                 name);
                    return false;
                }
                // Posted input must reach applications even while another client has grabbed the server.
                XTestGrabControl(candidate, True);
                LC_LOG_INFO("[InputInjector] posting input through XTEST {}.{}", major, minor);
                return true;
            });
        return display;
    }

    void button(unsigned number, bool down) { XTestFakeButtonEvent(display, number, down ? True : False, CurrentTime); }

    void move(QPointF point)
    {
        XTestFakeMotionEvent(display, -1, qRound(point.x()), qRound(point.y()), CurrentTime);
    }

    // Whole wheel steps in `pixels` plus what was left over last time; keeps the new rest.
    static int takeSteps(int& rest, int pixels)
    {
        // A change of direction starts afresh instead of first paying back the old direction's rest.
        if ((rest > 0 && pixels < 0) || (rest < 0 && pixels > 0))
            rest = 0;
        const qint64 total = static_cast<qint64>(rest) + pixels;
        const qint64 steps = total / kPixelsPerWheelStep;
        rest = static_cast<int>(total - steps * kPixelsPerWheelStep);
        return static_cast<int>(steps);
    }

    void wheel(int steps, unsigned positiveButton, unsigned negativeButton)
    {
        const unsigned number = steps > 0 ? positiveButton : negativeButton;
        for (int i = 0; i < std::abs(steps); ++i) {
            button(number, true);
            button(number, false);
        }
    }
};

X11InputInjector::X11InputInjector(QByteArray displayName) : state_(std::make_unique<State>(std::move(displayName))) {}

X11InputInjector::~X11InputInjector() = default;

bool X11InputInjector::isPostingAvailable()
{
    LC_ASSERT_MAIN_THREAD();
    return state_->open() != nullptr;
}

bool X11InputInjector::pressKey(KeySym key, KeyModifiers modifiers)
{
    LC_ASSERT_MAIN_THREAD();
    Display* display = state_->open();
    if (!display)
        return false;
    const KeyCode code = XKeysymToKeycode(display, key);
    if (code == 0)
        return false;
    std::array<KeyCode, std::size(kHeldModifiers)> held{};
    std::size_t heldCount = 0;
    for (const KeyModifier modifier : kHeldModifiers) {
        if (!(modifiers & modifier))
            continue;
        const KeyCode modifierCode = XKeysymToKeycode(display, keyHeldFor(modifier));
        if (modifierCode == 0 || modifierCode == code)
            continue;
        XTestFakeKeyEvent(display, modifierCode, True, CurrentTime);
        held[heldCount++] = modifierCode;
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    while (heldCount > 0)
        XTestFakeKeyEvent(display, held[--heldCount], False, CurrentTime);
    XFlush(display);
    return true;
}

void X11InputInjector::moveCursor(QPointF point)
{
    LC_ASSERT_MAIN_THREAD();
    if (!state_->open())
        return;
    state_->move(point);
    XFlush(state_->display);
}

void X11InputInjector::postMouseButton(MouseButton button, bool down, QPointF point, int /*clickCount*/)
{
    LC_ASSERT_MAIN_THREAD();
    // X applications tell a double click by the time between presses; there is no click count to set.
    if (!state_->open())
        return;
    state_->move(point);
    state_->button(button == MouseButton::left ? kLeftButton : kRightButton, down);
    XFlush(state_->display);
}

void X11InputInjector::postMouseDrag(MouseButton /*button*/, QPointF point)
{
    // A motion while the button is down is a drag on X.
    moveCursor(point);
}

void X11InputInjector::postScroll(int verticalPixels, int horizontalPixels)
{
    LC_ASSERT_MAIN_THREAD();
    if (!state_->open())
        return;
    state_->wheel(State::takeSteps(state_->verticalRest, verticalPixels), kWheelUp, kWheelDown);
    state_->wheel(State::takeSteps(state_->horizontalRest, horizontalPixels), kWheelLeft, kWheelRight);
    XFlush(state_->display);
}

} // namespace lc
