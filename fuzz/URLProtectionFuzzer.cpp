// Protected media URLs: any text the board sends either opens under the key, passes as a plain URL or is
// rejected; a sealed URL always opens to itself, and one changed digit makes it fail.

#include "FuzzSupport.h"

#include "app/channel/MediaURLProtection.h"

#include "platform/foundation/UserDefaults.h"

using namespace lc;

namespace {

bool isHex(const QString& text)
{
    for (QChar c : text)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !QStringLiteral("abcdefABCDEF").contains(c))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    UserDefaults::resetShared(true);
    UserDefaults::standard().set(QString::fromLatin1(MediaURLProtection::kKeySetting), QStringLiteral("0123456789abcdef"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const std::optional<QString> opened = decryptURL(text);
    if (text.isEmpty() || !isHex(text))
        LC_FUZZ_EXPECT(opened && *opened == text, QStringLiteral("a plain URL did not pass unchanged"));

    if (const auto bytes = dataFromHexString(text))
        LC_FUZZ_EXPECT(hexEncodedString(*bytes) == text.toLower(), text);
    else
        LC_FUZZ_EXPECT(text.size() % 2 != 0 || !isHex(text), text);

    // The same text as a URL of ours: sealed, it opens to itself; with one digit changed it is rejected.
    if (text.isEmpty())
        return 0;
    const QString sealed = encryptURL(text, 1);
    LC_FUZZ_EXPECT(sealed != text && isHex(sealed), QStringLiteral("not sealed"));
    const auto back = decryptURL(sealed);
    LC_FUZZ_EXPECT(back && *back == text, QStringLiteral("a sealed URL did not open to itself"));
    QString tampered = sealed;
    const qsizetype at = static_cast<qsizetype>(size % static_cast<size_t>(sealed.size()));
    tampered[at] = tampered[at] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    LC_FUZZ_EXPECT(!decryptURL(tampered), QStringLiteral("a changed digit still opened"));
    LC_FUZZ_EXPECT(encryptURL(text, 0) == text, QStringLiteral("sealed for a board that does not ask for it"));
    return 0;
}
