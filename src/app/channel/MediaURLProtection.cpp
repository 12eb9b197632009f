#include "app/channel/MediaURLProtection.h"

#include "app/core/HomeManger.h"

#include "platform/crypto/AesGcm.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QStringDecoder>

namespace lc {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isHexText(const QString& text)
{
    for (const QChar c : text)
        if (hexDigit(c) < 0)
            return false;
    return true;
}

bool isPrintableAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

std::optional<QString> rejected(const char* reason, qsizetype length)
{
    LC_LOG_WARN("[MediaURLProtection] protected URL rejected ({} characters): {}", length, reason);
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> MediaURLProtection::key()
{
    const auto stored = UserDefaults::standard().stringValue(QString::fromLatin1(kKeySetting));
    if (!stored) {
        LC_LOG_WARN("[MediaURLProtection] no media URL key is set (\"{}\")", kKeySetting);
        return std::nullopt;
    }
    if (stored->size() != AesGcm::kKeyLength || !isPrintableAscii(*stored)) {
        LC_LOG_WARN("[MediaURLProtection] the media URL key (\"{}\") is not 16 printable ASCII characters",
                    kKeySetting);
        return std::nullopt;
    }
    return stored->toLatin1();
}

QString hexEncodedString(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex());
}

std::optional<QByteArray> dataFromHexString(const QString& text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray data;
    data.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text.at(i));
        const int low = hexDigit(text.at(i + 1));
        if (high < 0 || low < 0)
            return std::nullopt;
        data.append(static_cast<char>(high * 16 + low));
    }
    return data;
}

QString encryptURL(const QString& url)
{
    return encryptURL(url, HomeManger::shared().compatCode);
}

QString encryptURL(const QString& url, qint64 compatCode)
{
    if (compatCode != 1)
        return url;
    const auto key = MediaURLProtection::key();
    if (!key)
        return url;
    const auto box = AesGcm::seal(*key, url.toUtf8());
    if (!box) {
        LC_LOG_ERROR("[MediaURLProtection] sealing a URL failed; it goes out unprotected");
        return url;
    }
    return hexEncodedString(box->combined());
}

std::optional<QString> decryptURL(const QString& text)
{
    // A board that protects URLs may still send a plain one; only hexadecimal text is a sealed box.
    if (text.isEmpty() || !isHexText(text))
        return text;
    if (text.size() < MediaURLProtection::kMinimumProtectedLength)
        return rejected("too short", text.size());
    const auto combined = dataFromHexString(text);
    if (!combined)
        return rejected("odd length", text.size());
    const auto box = AesGcm::split(*combined);
    const auto key = MediaURLProtection::key();
    if (!box || !key)
        return rejected("no key", text.size());
    const auto plaintext = AesGcm::open(*key, *box);
    if (!plaintext)
        return rejected("does not authenticate", text.size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString url = decoder.decode(*plaintext);
    if (decoder.hasError())
        return rejected("not UTF-8", text.size());
    return url;
}

} // namespace lc
