// The H.264 format-parameter rewrite of an SDP: the result differs from the input in at most the first line
// that starts with one of the two prefixes, which becomes the fixed line of its payload type.

#include "FuzzSupport.h"

#include "app/core/SdpProfile.h"

#include <QStringList>

using namespace lc;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sdp = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString fixed = fixH264Profile(sdp);
    const QStringList before = sdp.split(QLatin1Char('\n'));
    const QStringList after = fixed.split(QLatin1Char('\n'));
    LC_FUZZ_EXPECT(before.size() == after.size(), QStringLiteral("line count changed"));

    qsizetype first = -1;
    for (qsizetype i = 0; i < before.size() && first < 0; ++i)
        if (before[i].startsWith(QLatin1String("a=fmtp:96")) || before[i].startsWith(QLatin1String("a=fmtp:98")))
            first = i;
    if (first < 0) {
        LC_FUZZ_EXPECT(fixed == sdp, QStringLiteral("changed an SDP without a matching line"));
        return 0;
    }
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (i != first) {
            LC_FUZZ_EXPECT(before[i] == after[i], QStringLiteral("line %1 changed").arg(i));
            continue;
        }
        const char* line = before[i].startsWith(QLatin1String("a=fmtp:96")) ? kH264FmtpLine96 : kH264FmtpLine98;
        LC_FUZZ_EXPECT(after[i] == QLatin1String(line), after[i]);
    }
    return 0;
}
