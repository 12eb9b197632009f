#include "app/channel/KeyboardManger.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/channel/SocketManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>

namespace lc {

namespace {

// Modifiers that make a key "other" when they come with Shift or Control, and Shift and Control themselves.
constexpr KeyModifiers kNotShift = kAllModifiers & ~kShiftModifier;
constexpr KeyModifiers kNotControl = kAllModifiers & ~kControlModifier;

} // namespace

KeyboardManger& KeyboardManger::shared()
{
    // Lives until the process ends, like the session it sends through.
    static KeyboardManger* instance =
        new KeyboardManger([](const QJsonObject& message) { SocketManager::shared().send(message); });
    return *instance;
}

KeyboardManger::KeyboardManger(Sender send) : send_(std::move(send))
{
    // Queued presses run on the main thread whichever thread made this object.
    if (QCoreApplication* app = QCoreApplication::instance())
        context_.moveToThread(app->thread());
}

KeyboardManger::~KeyboardManger()
{
    stop();
}

void KeyboardManger::setInput(KeyTap* tap, InputInjector* injector)
{
    LC_ASSERT_MAIN_THREAD();
    stop();
    tap_ = tap;
    injector_ = injector;
}

void KeyboardManger::start()
{
    LC_ASSERT_MAIN_THREAD();
    if (!tap_ || !tap_->isWatchingAvailable()) {
        if (!reportedNoTap_)
            LC_LOG_ERROR("[KeyboardManger] keys typed here cannot reach the board: this desktop offers no key tap");
        reportedNoTap_ = true;
        return;
    }
    if (tap_->isRunning())
        return;
    echoes_.clear();
    if (tap_->start([this](const KeyTapEvent& event) { handleTapEvent(event); }))
        LC_LOG_INFO("[KeyboardManger] forwarding keys to the board");
}

void KeyboardManger::stop()
{
    LC_ASSERT_MAIN_THREAD();
    echoes_.clear();
    if (!tap_ || !tap_->isRunning())
        return;
    tap_->stop();
    LC_LOG_INFO("[KeyboardManger] no longer forwarding keys to the board");
}

bool KeyboardManger::isForwarding() const
{
    return tap_ && tap_->isRunning();
}

void KeyboardManger::handleTapEvent(const KeyTapEvent& event)
{
    if (isOwnEcho(event))
        return;
    if (event.kind == KeyTapEvent::Kind::keyDown)
        handleKeyDownEvent(event.key, event.modifiers);
    else
        handleFlagsChangedEvent(event.key, event.modifiers);
}

void KeyboardManger::handleKeyDownEvent(KeySym key, KeyModifiers flags)
{
    LC_ASSERT_MAIN_THREAD();
    flags &= kAllModifiers;
    KeyModifiers wanted = 0;
    if ((flags & kShiftModifier) && !(flags & kNotShift)) {
        needPressFlags = 0;
        wanted = kShiftModifier;
    } else if ((flags & kControlModifier) && !(flags & kNotControl)) {
        // Control makes the shortcuts here that the board knows as its "VK_CONTROL_..." chords.
        needPressFlags = 0;
        wanted = kControlModifier;
    } else if (flags != 0) {
        needPressFlags = 0;
        modifiersUsed_ = true;
        return;
    }
    if (flags != 0)
        modifiersUsed_ = true;
    if (const auto name = virtualKey(key, wanted))
        sendKey(*name);
}

void KeyboardManger::handleFlagsChangedEvent(KeySym key, KeyModifiers flags)
{
    LC_ASSERT_MAIN_THREAD();
    flags &= kAllModifiers;
    if (flags != 0) {
        if (!modifiersUsed_)
            needPressFlags = flags;
        return;
    }
    // Every modifier is up again: one pressed and released alone counts as a key of its own.
    if (needPressFlags != 0)
        if (const auto name = virtualKey(key, 0))
            sendKey(*name);
    needPressFlags = 0;
    modifiersUsed_ = false;
}

void KeyboardManger::sendKey(VirtualKey key)
{
    send_(QJsonObject{{QLatin1String(kTypeKey), incoming::latin1(incoming::kKeyboard)},
                      {QLatin1String(incoming::kAction), rawValue(key)}});
}

void KeyboardManger::simulateKey(const QString& name)
{
    const auto key = fromRaw<VirtualKey>(name);
    if (!key)
        return;
    const VirtualKeyMapping mapping = keyMapping(*key);
    MainQueue::async(&context_, [this, mapping] { postKeyPress(mapping); });
}

void KeyboardManger::postKeyPress(VirtualKeyMapping mapping)
{
    LC_ASSERT_MAIN_THREAD();
    if (!injector_ || !injector_->isPostingAvailable()) {
        if (!reportedNoInjector_)
            LC_LOG_ERROR("[KeyboardManger] keys from the board cannot be pressed: this desktop takes no posted input");
        reportedNoInjector_ = true;
        return;
    }
    // What the tap will report of this press, in order (see InputInjector::pressKey).
    // A back end that never reports what it posted must not make the list grow without end.
    constexpr std::size_t kMaxEchoes = 64;
    while (echoes_.size() > kMaxEchoes)
        echoes_.pop_front();
    const std::size_t before = echoes_.size();
    if (isForwarding()) {
        using Kind = KeyTapEvent::Kind;
        for (const KeyModifier modifier : kHeldModifiers)
            if (mapping.modifier & modifier)
                echoes_.push_back({Kind::flagsChanged, keyHeldFor(modifier)});
        const KeyModifiers role = modifierOfKey(mapping.key);
        if (role == 0) {
            echoes_.push_back({Kind::keyDown, mapping.key});
        } else {
            echoes_.push_back({Kind::flagsChanged, mapping.key});
            if (role != kCapsLockModifier)
                echoes_.push_back({Kind::flagsChanged, mapping.key});
        }
        for (auto it = std::rbegin(kHeldModifiers); it != std::rend(kHeldModifiers); ++it)
            if (mapping.modifier & *it)
                echoes_.push_back({Kind::flagsChanged, keyHeldFor(*it)});
    }
    if (!injector_->pressKey(mapping.key, mapping.modifier)) {
        echoes_.resize(before);
        LC_LOG_INFO("[KeyboardManger] a key from the board is not on this keyboard");
    }
}

bool KeyboardManger::isOwnEcho(const KeyTapEvent& event)
{
    // A key typed here in the middle of a posted press is not an echo; the posted press's events
    // come in order, so everything before the match is stale (a key the back end did not post).
    for (auto it = echoes_.begin(); it != echoes_.end(); ++it) {
        if (it->kind == event.kind && it->key == event.key) {
            echoes_.erase(echoes_.begin(), std::next(it));
            return true;
        }
    }
    return false;
}

} // namespace lc
