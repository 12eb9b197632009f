#include "app/capture/WebRTCSettings.h"

#include "platform/foundation/UserDefaults.h"

namespace lc {

std::vector<IceServer> boardIceServers()
{
    const QString host =
        UserDefaults::standard().stringValue(kStunServerHostKey).value_or(QString::fromLatin1(kDefaultStunServerHost)).trimmed();
    if (host.isEmpty())
        return {};
    return {IceServer{{QStringLiteral("stun:%1:%2").arg(host).arg(kStunServerPort)}}};
}

} // namespace lc
