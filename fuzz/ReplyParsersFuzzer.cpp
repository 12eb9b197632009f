// The four parsers of the one-object datagrams that boards send in answer to the discovery broadcast and
// the network test: any bytes give a result or the empty one, and a result never says more than the text.

#include "FuzzSupport.h"

#include "app/core/BoardText.h"
#include "app/core/PairCode.h"
#include "app/core/ReplyParsers.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace lc;

namespace {

void check(const QString& text)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();

    const DiscoveryDeviceName named = getDiscoveryDeviceName(text);
    if (!named.name.isEmpty())
        LC_FUZZ_EXPECT(object.value(QLatin1String("type")).toString() == QLatin1String(kDiscoveryReplyType)
                           && boardText(object.value(QLatin1String("name")).toString()) == named.name,
                       text);
    if (named.uid)
        LC_FUZZ_EXPECT(object.value(QLatin1String("uid")).toString() == *named.uid, text);

    if (const auto host = parseHostInfo(text)) {
        const QString code = pairCodeFromIP(host->address);
        LC_FUZZ_EXPECT(!code.isEmpty() && !object.value(QLatin1String("hostName")).toString().isEmpty(), text);
        LC_FUZZ_EXPECT(host->displayName.endsWith(QStringLiteral(" (") + code + QLatin1Char(')')), host->displayName);
        LC_FUZZ_EXPECT(host->address == object.value(QLatin1String("hostIp")).toString(), text);
    }

    const QString action = getNetworkTestResult(text);
    if (!action.isEmpty())
        LC_FUZZ_EXPECT(object.value(QLatin1String("type")).toString() == QLatin1String(kNetworkTestReplyType), text);

    const NetworkTestPort port = getNetworkTestPort(text);
    if (port.port != -1 || !port.action.isEmpty())
        LC_FUZZ_EXPECT(object.value(QLatin1String("port")).toDouble() == port.port, text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // As the windows read a datagram (strict UTF-8), and as text that went through a lossy decoder.
    const QString strict = replyText(datagram);
    if (!strict.isEmpty())
        LC_FUZZ_EXPECT(strict.toUtf8() == datagram, QStringLiteral("strict UTF-8 text does not give back its bytes"));
    check(strict);
    check(QString::fromUtf8(datagram));
    return 0;
}
