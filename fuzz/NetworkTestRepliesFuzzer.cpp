// What the network test reads from outside: the ping tool's summary, the board's answers to "start" and
// "syn", and result rows. Any bytes give a result; a summary that is read says no more than the text.

#include "FuzzSupport.h"

#include "app/core/ReplyParsers.h"
#include "app/nettest/NetworkTestResult.h"
#include "app/nettest/PingResult.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace lc;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);

    const PingResult ping = PingResult::parse(text, QStringLiteral("10.0.0.2"));
    LC_FUZZ_EXPECT(ping.host == QLatin1String("10.0.0.2"), text);
    if (!ping.hasSummary)
        LC_FUZZ_EXPECT(ping.packetsSent == 0 && ping.packetsReceived == 0 && ping.packetsLost == 0, text);
    else
        LC_FUZZ_EXPECT(text.contains(QLatin1String("packets transmitted")), text);
    LC_FUZZ_EXPECT(ping.packetsSent >= 0 && ping.packetsReceived >= 0 && ping.packetsLost >= 0 && ping.jitter >= 0, text);

    const QString reply = replyText(bytes);
    const QString action = getNetworkTestResult(reply);
    const NetworkTestPort port = getNetworkTestPort(reply);
    if (!port.action.isEmpty())
        LC_FUZZ_EXPECT(port.action == action, reply);

    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    if (const auto row = NetworkTestResult::fromJson(object)) {
        LC_FUZZ_EXPECT(rawValue(row->type) == object.value(QLatin1String("type")).toString(), reply);
        (void)row->logLine();
    }
    return 0;
}
