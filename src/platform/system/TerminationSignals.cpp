#include "platform/system/TerminationSignals.h"
#include "platform/foundation/MainQueue.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lc {
namespace {

int signalPipe[2] = {-1, -1};
std::function<void(int)>& handler()
{
    static std::function<void(int)> onSignal;
    return onSignal;
}

void onSignal(int number)
{
    // Only async-signal-safe work here: hand the number to the main thread.
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void TerminationSignals::install(std::function<void(int signalNumber)> onSignalHandler)
{
    LC_ASSERT_MAIN_THREAD();
    handler() = std::move(onSignalHandler);
    if (signalPipe[0] != -1)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        LC_LOG_ERROR("[TerminationSignals] cannot make the signal pipe: {}", std::strerror(errno));
        return;
    }
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1 && handler())
            handler()(byte);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

} // namespace lc
