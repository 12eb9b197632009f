#pragma once

// AES-128-GCM sealing and opening (OpenSSL): 96-bit nonce, 128-bit tag, no additional data.
// Pure functions, safe on any thread.

#include <QByteArray>

#include <optional>

namespace lc {

struct SealedBox {
    QByteArray nonce;      // 12 bytes
    QByteArray ciphertext; // as long as the plaintext
    QByteArray tag;        // 16 bytes

    // nonce, ciphertext and tag, in this order.
    QByteArray combined() const { return nonce + ciphertext + tag; }
};

class AesGcm {
public:
    static constexpr int kKeyLength = 16;
    static constexpr int kNonceLength = 12;
    static constexpr int kTagLength = 16;

    // Seals under a fresh random nonce. Absent for a key that is not 16 bytes or when OpenSSL fails.
    static std::optional<SealedBox> seal(const QByteArray& key, const QByteArray& plaintext);
    // Seals under the given nonce; only for known-answer tests, a nonce must never be reused.
    static std::optional<SealedBox> seal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext);
    // The plaintext, or absent when the sizes are wrong or the tag does not authenticate.
    static std::optional<QByteArray> open(const QByteArray& key, const SealedBox& box);
    // Splits nonce | ciphertext | tag; absent when shorter than nonce and tag together.
    static std::optional<SealedBox> split(const QByteArray& combined);
};

} // namespace lc
