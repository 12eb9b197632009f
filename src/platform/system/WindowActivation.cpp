#include "platform/system/WindowActivation.h"

#include "platform/foundation/Log.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWindow>

#include <cstring>

// Xlib defines macros (Bool, Status, None) that clash with Qt: its headers come last.
#include "platform/x11/X11Support.h"

namespace lc {

namespace {

constexpr const char* kStartupIdVariable = "DESKTOP_STARTUP_ID";
constexpr const char* kActivationTokenVariable = "XDG_ACTIVATION_TOKEN";
// EWMH: the request comes from an application (not from a pager or the user's own action).
constexpr long kSourceApplication = 1;
// The startup-notification protocol sends its text in pieces of 20 bytes, NUL-terminated.
constexpr int kMessagePieceBytes = 20;

// Both as the program found them when it started: the toolkit takes the startup id out of the
// environment when it connects to the X server.
struct LaunchTokens {
    QString startupId = qEnvironmentVariable(kStartupIdVariable);
    QString activationToken = qEnvironmentVariable(kActivationTokenVariable);
};
const LaunchTokens kLaunchTokens;

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

using x11::atom;

void sendStartupMessage(Display* x, Window messenger, const QByteArray& text)
{
    const QByteArray message = text + '\0';
    const Atom begin = atom(x, "_NET_STARTUP_INFO_BEGIN");
    const Atom more = atom(x, "_NET_STARTUP_INFO");
    for (qsizetype offset = 0; offset < message.size(); offset += kMessagePieceBytes) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = messenger;
        event.xclient.message_type = offset == 0 ? begin : more;
        event.xclient.format = 8;
        const qsizetype piece = std::min<qsizetype>(kMessagePieceBytes, message.size() - offset);
        std::memcpy(event.xclient.data.b, message.constData() + offset, static_cast<size_t>(piece));
        XSendEvent(x, DefaultRootWindow(x), False, PropertyChangeMask, &event);
    }
}

void activateOnX11(Display* x, Window window, const QString& startupId)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(x, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = kSourceApplication;
    event.xclient.data.l[1] = static_cast<long>(WindowActivation::launchTime(startupId));
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // The launcher shows the launch as busy until it hears that it is complete.
    sendStartupMessage(x, window, WindowActivation::removeMessage(startupId));
}

} // namespace

QString WindowActivation::launchToken()
{
    if (onX11())
        return kLaunchTokens.startupId;
    if (onWayland())
        return kLaunchTokens.activationToken;
    return {};
}

void WindowActivation::prepare(QWindow* window, const QString& token)
{
    if (!window || token.isEmpty())
        return;
    Display* x = x11::toolkitDisplay();
    if (!x)
        return;
    const QByteArray id = token.toUtf8();
    x11::ErrorTrap trap(x);
    XChangeProperty(x, static_cast<Window>(window->winId()), atom(x, "_NET_STARTUP_ID"), atom(x, "UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(id.constData()), static_cast<int>(id.size()));
    if (trap.sync() != 0)
        LC_LOG_WARN("[WindowActivation] the window did not take the launch's startup id (X error {})", static_cast<int>(trap.firstError().error_code));
}

void WindowActivation::activate(QWindow* window, const QString& token)
{
    if (!window)
        return;
    if (token.isEmpty()) {
        window->requestActivate();
        return;
    }
    if (Display* x = x11::toolkitDisplay()) {
        LC_LOG_INFO("[WindowActivation] activating with the launcher's startup id (launch time {})", launchTime(token));
        x11::ErrorTrap trap(x);
        activateOnX11(x, static_cast<Window>(window->winId()), token);
        if (trap.sync() != 0)
            LC_LOG_WARN("[WindowActivation] the activation was not sent (X error {})", static_cast<int>(trap.firstError().error_code));
        return;
    }
    if (onWayland()) {
        // The toolkit hands the token in this variable to the compositor's activation request and then
        // removes it; it is removed here too in case the compositor has no such request.
        qputenv(kActivationTokenVariable, token.toUtf8());
        window->requestActivate();
        qunsetenv(kActivationTokenVariable);
        LC_LOG_INFO("[WindowActivation] activating with the compositor's activation token");
        return;
    }
    window->requestActivate();
}

unsigned long WindowActivation::launchTime(const QString& startupId)
{
    static const QRegularExpression time(QStringLiteral("_TIME(\\d+)"));
    const QRegularExpressionMatch match = time.match(startupId);
    return match.hasMatch() ? match.captured(1).toULong() : 0;
}

QByteArray WindowActivation::removeMessage(const QString& startupId)
{
    QByteArray value = startupId.toUtf8();
    // A value with a blank, a quote or a backslash is quoted, with quotes and backslashes escaped.
    if (value.contains(' ') || value.contains('"') || value.contains('\\'))
        value = '"' + value.replace('\\', "\\\\").replace('"', "\\\"") + '"';
    return QByteArrayLiteral("remove: ID=") + value;
}

} // namespace lc
