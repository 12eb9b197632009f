// Pair codes both ways, as typed into the pairing field and as made from a board's address: a code that an
// address gives turns back into that address, and a valid code always gives an address that is valid.

#include "FuzzSupport.h"

#include "app/core/PairCode.h"
#include "app/core/StringHelpers.h"

#include <QStringList>

using namespace lc;

namespace {

constexpr qsizetype kCodeLength = 9;

// The address as the code gives it back: each part without leading zeros.
QString canonicalAddress(const QString& ip)
{
    QStringList parts;
    for (const QString& part : ip.split(QLatin1Char('.')))
        parts.append(QString::number(part.toUInt()));
    return parts.join(QLatin1Char('.'));
}

// The 32-bit range ends at Q4967295N; codes above it keep only the low 32 bits of their value.
bool withinAddressRange(const QString& code)
{
    const qint64 value = (qint64(code.front().unicode() - 'A') * 26 + (code.back().unicode() - 'A')) * 10'000'000
        + code.mid(1, 7).toLongLong();
    return value <= 0xFFFFFFFFll;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QString code = pairCodeFromIP(text);
    if (!code.isEmpty()) {
        LC_FUZZ_EXPECT(code.size() == kCodeLength && isValidPairCode(code), code);
        const QString back = ipAddressFromPairCode(code);
        LC_FUZZ_EXPECT(back == canonicalAddress(text), text + QStringLiteral(" -> ") + code + QStringLiteral(" -> ") + back);
    }

    // The pairing field: upper case, at most nine characters, then the pattern check before converting.
    QString typed = text.toUpper();
    typed.truncate(kCodeLength);
    if (typed.size() == kCodeLength && isValidPairCode(typed)) {
        const QString ip = ipAddressFromPairCode(typed);
        LC_FUZZ_EXPECT(!ip.isEmpty() && isValidIPv4(ip), typed + QStringLiteral(" -> ") + ip);
        const QString again = pairCodeFromIP(ip);
        LC_FUZZ_EXPECT(!again.isEmpty(), ip);
        if (withinAddressRange(typed))
            LC_FUZZ_EXPECT(again == typed, typed + QStringLiteral(" -> ") + ip + QStringLiteral(" -> ") + again);
    }

    // Text that is no code at all must come back empty, never half-read.
    const QString raw = ipAddressFromPairCode(text);
    if (!(text.size() == kCodeLength && isValidPairCode(text)))
        LC_FUZZ_EXPECT(raw.isEmpty(), text + QStringLiteral(" -> ") + raw);
    isDigitsOnly(text);
    return 0;
}
