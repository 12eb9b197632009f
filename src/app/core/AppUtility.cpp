#include "app/core/AppUtility.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/system/ChildProcess.h"
#include "platform/system/LocalNetworkPolicy.h"
#include "platform/system/SystemInfo.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <chrono>
#include <cmath>
#include <memory>

namespace lc {

std::optional<QString> runWithTimeout(const QString& launchPath, const QStringList& arguments,
                                      std::optional<double> timeoutSeconds)
{
    std::optional<Duration> limit;
    if (timeoutSeconds)
        limit = Duration(static_cast<Duration::rep>(std::llround(std::max(0.0, *timeoutSeconds) * 1000.0)));
    const ChildProcessResult result = ChildProcess::run(launchPath, arguments, limit);
    if (!result.launched) {
        LC_LOG_WARN("[AppUtility] failed to launch {}: {}", launchPath, result.launchError);
        return std::nullopt;
    }
    if (result.timedOut)
        LC_LOG_WARN("[AppUtility] {} exceeded {:.6f}s, terminating", launchPath, timeoutSeconds.value_or(0.0));
    if (!result.succeeded())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString output = decoder(result.output);
    if (decoder.hasError())
        return std::nullopt;
    return output;
}

std::optional<QString> findApplicationURL(const QString& desktopId)
{
    const std::optional<DesktopEntry> entry = DesktopEntries::find(desktopId);
    if (!entry)
        return std::nullopt;
    return entry->path;
}

bool isBackgroundOnlyApp(const DesktopEntry& entry)
{
    return entry.noDisplay || entry.type != QLatin1String("Application");
}

void requestLocalNetworkAuthorizationPolicyDenied(const QString& bonjourType, Duration timeout,
                                                  std::function<void(bool denied)> completion)
{
    LocalNetworkPolicy& policy = LocalNetworkPolicy::shared();
    if (!policy.canDeny()) {
        MainQueue::async([completion = std::move(completion)] { completion(false); });
        return;
    }
    // Main thread only, so the answered flag needs no lock; whichever of denial and time limit comes
    // first answers, the other finds the flag set.
    struct Probe {
        bool answered = false;
        std::unique_ptr<LocalNetworkPolicyBrowser> browser;
        std::function<void(bool)> completion;
        Clock::TimerId timer = 0;
    };
    auto probe = std::make_shared<Probe>();
    probe->browser = policy.makeBrowser();
    probe->completion = std::move(completion);
    auto answer = [weak = std::weak_ptr<Probe>(probe)](bool denied) {
        const std::shared_ptr<Probe> held = weak.lock();
        if (!held || held->answered)
            return;
        held->answered = true;
        Clock::shared().cancel(held->timer);
        held->browser->cancel();
        const auto completion = std::move(held->completion);
        // The timer's closure holds the probe; dropping it releases the browser.
        MainQueue::async([held] { held->browser.reset(); });
        completion(denied);
    };
    probe->browser->start(bonjourType, [answer](LocalNetworkPolicyBrowser::State state) {
        if (state == LocalNetworkPolicyBrowser::State::waitingPolicyDenied)
            answer(true);
    });
    probe->timer = Clock::shared().schedule(timeout, Duration(0), [probe, answer] { answer(false); });
}

QString hardwareModel()
{
    return SystemInfo::hardwareModel();
}

QString cpuBrandString()
{
    return SystemInfo::cpuBrandString();
}

QString appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("Unknown") : version;
}

} // namespace lc
