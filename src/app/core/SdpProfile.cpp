#include "app/core/SdpProfile.h"

#include "platform/foundation/Log.h"

#include <QStringList>

namespace lc {

QString fixH264Profile(const QString& sdp)
{
    QStringList lines = sdp.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (QString& line : lines) {
        const char* replacement = nullptr;
        if (line.startsWith(QLatin1String("a=fmtp:96")))
            replacement = kH264FmtpLine96;
        else if (line.startsWith(QLatin1String("a=fmtp:98")))
            replacement = kH264FmtpLine98;
        if (!replacement)
            continue;
        line = QString::fromLatin1(replacement);
        const QString modified = lines.join(QLatin1Char('\n'));
        // The SDP carries ice-pwd and fingerprints: log only which line changed.
        LC_LOG_INFO("[SdpProfile] modifiedSDP fmtp line = {}", line);
        return modified;
    }
    LC_LOG_WARN("[SdpProfile] Couldn't find the h264 profile line in SDP so returning the original sdp");
    return sdp;
}

} // namespace lc
