#pragma once

// Message digests and keyed digests (OpenSSL). Pure functions, safe on any thread.

#include <QByteArray>

namespace lc {

// The keyed digests the application can ask for, in this order.
enum class HMACAlgorithm { md5, sha1, sha224, sha256, sha384, sha512 };

class Digest {
public:
    // The raw HMAC of `message` under `key`; empty only if OpenSSL itself fails (logged).
    static QByteArray hmac(HMACAlgorithm algorithm, const QByteArray& key, const QByteArray& message);
    // The raw 16-byte MD5 of `data`; empty only if OpenSSL itself fails (logged).
    static QByteArray md5(const QByteArray& data);
    // Digest length in bytes.
    static int length(HMACAlgorithm algorithm);
};

} // namespace lc
