#pragma once

// Small text helpers shared by several subsystems. No state; safe on any thread.

#include "platform/crypto/Digest.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace lc {

// The keyed digest of `text` under `key` (both as UTF-8), in Base64 with padding. Results longer than
// 76 characters (only SHA-512) carry "\r\n" after every 76th character.
QString hmac(const QString& text, HMACAlgorithm algorithm, const QString& key);

// MD5 of the UTF-8 bytes of `text`, as 32 lowercase hexadecimal characters.
QString md5Hex(const QString& text);

// The validators accept the empty text.
// A capital letter, zero to seven digits, a capital letter.
bool isValidPairCode(const QString& text);
// ASCII digits only.
bool isDigitsOnly(const QString& text);
// Four numbers 0 to 255 joined by dots, one to three ASCII digits each, leading zeros allowed.
bool isValidIPv4(const QString& text);

// The JSON object in `text`; nothing for any other top-level value. A parse failure is logged.
std::optional<QJsonObject> convertToDictionary(const QString& text);

// "HH:MM:SS" of the seconds truncated toward zero; hours grow beyond two digits.
// Non-finite or out-of-range input gives "00:00:00".
QString formatDuration(double seconds);

} // namespace lc
