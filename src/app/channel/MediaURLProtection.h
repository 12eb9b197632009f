#pragma once

// Media URLs exchanged with boards that ask for protection ("compatCode" 1): the URL's UTF-8 bytes
// sealed with AES-128-GCM under the key shared with the board, written as hexadecimal text of
// nonce | ciphertext | tag. Safe on any thread.

#include "app/core/SettingsKeys.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace lc {

class MediaURLProtection {
public:
    // Setting of the standard domain: the 16 printable ASCII characters whose bytes are the AES key.
    static constexpr const char* kKeySetting = settings::kMediaURLKey;
    // A protected URL is never shorter than a nonce, one byte of text and a tag, as hexadecimal.
    static constexpr int kMinimumProtectedLength = 2 * (12 + 1 + 16);

    // The key from the settings; absent (logged) when none is stored or the stored value is not 16
    // printable ASCII characters. There is no built-in key: it is shared with the boards of a site.
    static std::optional<QByteArray> key();
};

// Two lowercase hexadecimal digits per byte.
QString hexEncodedString(const QByteArray& data);
// Absent for an odd length or a pair that is not two hexadecimal digits (either case).
std::optional<QByteArray> dataFromHexString(const QString& text);

// The protected form of `url` while the board asks for protection (HomeManger::compatCode 1, read on
// the main thread); `url` itself otherwise, and when sealing fails (logged).
QString encryptURL(const QString& url);
QString encryptURL(const QString& url, qint64 compatCode);

// The URL inside a protected text. A text that is not hexadecimal is a plain URL and comes back as it
// is; a hexadecimal text that is wrongly sized, does not authenticate under the key or is not UTF-8
// is rejected (absent, logged): it is never used as a URL.
std::optional<QString> decryptURL(const QString& text);

} // namespace lc
