#include "platform/x11/DisplayLoss.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>

namespace lc {

namespace {

// What the toolkit's X11 platform prints on the main thread right before it ends the process with
// status 1 when its connection broke (its event processing finds the connection in error).
constexpr const char* kConnectionBroke = "The X11 connection broke (error";

std::function<void()>& endRunHandler()
{
    static auto* handler = new std::function<void()>;
    return *handler;
}
std::atomic<bool> lost{false};
QtMessageHandler previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtWarningMsg && message.startsWith(QLatin1String(kConnectionBroke)) && !lost.exchange(true)) {
        if (const auto& endRun = endRunHandler())
            endRun();
    }
}

} // namespace

void DisplayLoss::install(std::function<void()> endRun)
{
    endRunHandler() = std::move(endRun);
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(handleMessage);
        return true;
    }();
    (void)installed;
}

bool DisplayLoss::happened()
{
    return lost;
}

} // namespace lc
