#include "platform/crypto/AesGcm.h"

#include "platform/foundation/Log.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace lc {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

CipherContext makeContext(bool encrypt, const QByteArray& key, const QByteArray& nonce)
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        return context;
    const int ok = encrypt ? EVP_EncryptInit_ex(context.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr)
                           : EVP_DecryptInit_ex(context.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
    if (ok != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, AesGcm::kNonceLength, nullptr) != 1)
        return CipherContext(nullptr, &EVP_CIPHER_CTX_free);
    const int keyed = encrypt ? EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce))
                              : EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce));
    if (keyed != 1)
        return CipherContext(nullptr, &EVP_CIPHER_CTX_free);
    return context;
}

} // namespace

std::optional<SealedBox> AesGcm::seal(const QByteArray& key, const QByteArray& plaintext)
{
    QByteArray nonce(kNonceLength, Qt::Uninitialized);
    if (RAND_bytes(bytes(nonce), kNonceLength) != 1) {
        LC_LOG_ERROR("[AesGcm] no random nonce");
        return std::nullopt;
    }
    return seal(key, nonce, plaintext);
}

std::optional<SealedBox> AesGcm::seal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext)
{
    if (key.size() != kKeyLength || nonce.size() != kNonceLength)
        return std::nullopt;
    const CipherContext context = makeContext(true, key, nonce);
    if (!context)
        return std::nullopt;
    SealedBox box;
    box.nonce = nonce;
    box.ciphertext = QByteArray(plaintext.size(), Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    if (!plaintext.isEmpty()
        && EVP_EncryptUpdate(context.get(), bytes(box.ciphertext), &written, bytes(plaintext),
                             static_cast<int>(plaintext.size()))
               != 1)
        return std::nullopt;
    if (EVP_EncryptFinal_ex(context.get(), bytes(box.ciphertext) + written, &finalWritten) != 1
        || written + finalWritten != plaintext.size())
        return std::nullopt;
    box.tag = QByteArray(kTagLength, Qt::Uninitialized);
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, bytes(box.tag)) != 1)
        return std::nullopt;
    return box;
}

std::optional<QByteArray> AesGcm::open(const QByteArray& key, const SealedBox& box)
{
    if (key.size() != kKeyLength || box.nonce.size() != kNonceLength || box.tag.size() != kTagLength)
        return std::nullopt;
    const CipherContext context = makeContext(false, key, box.nonce);
    if (!context)
        return std::nullopt;
    QByteArray plaintext(box.ciphertext.size(), Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    if (!box.ciphertext.isEmpty()
        && EVP_DecryptUpdate(context.get(), bytes(plaintext), &written, bytes(box.ciphertext),
                             static_cast<int>(box.ciphertext.size()))
               != 1)
        return std::nullopt;
    // OpenSSL reads the expected tag from a non-const buffer.
    QByteArray tag = box.tag;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, bytes(tag)) != 1)
        return std::nullopt;
    if (EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + written, &finalWritten) != 1)
        return std::nullopt;
    plaintext.truncate(written + finalWritten);
    return plaintext;
}

std::optional<SealedBox> AesGcm::split(const QByteArray& combined)
{
    if (combined.size() < kNonceLength + kTagLength)
        return std::nullopt;
    SealedBox box;
    box.nonce = combined.left(kNonceLength);
    box.tag = combined.right(kTagLength);
    box.ciphertext = combined.mid(kNonceLength, combined.size() - kNonceLength - kTagLength);
    return box;
}

} // namespace lc
