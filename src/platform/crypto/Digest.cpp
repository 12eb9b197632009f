#include "platform/crypto/Digest.h"

#include "platform/foundation/Log.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace lc {

namespace {

const EVP_MD* messageDigest(HMACAlgorithm algorithm)
{
    switch (algorithm) {
    case HMACAlgorithm::md5:
        return EVP_md5();
    case HMACAlgorithm::sha1:
        return EVP_sha1();
    case HMACAlgorithm::sha224:
        return EVP_sha224();
    case HMACAlgorithm::sha256:
        return EVP_sha256();
    case HMACAlgorithm::sha384:
        return EVP_sha384();
    case HMACAlgorithm::sha512:
        return EVP_sha512();
    }
    return EVP_sha256();
}

} // namespace

QByteArray Digest::hmac(HMACAlgorithm algorithm, const QByteArray& key, const QByteArray& message)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLength = 0;
    // OpenSSL wants a non-null key pointer even for an empty key.
    static const unsigned char emptyKey[1] = {0};
    const auto* keyBytes = key.isEmpty() ? emptyKey : reinterpret_cast<const unsigned char*>(key.constData());
    const auto* data = reinterpret_cast<const unsigned char*>(message.constData());
    if (!HMAC(messageDigest(algorithm), keyBytes, static_cast<int>(key.size()), data,
              static_cast<size_t>(message.size()), out, &outLength)) {
        LC_LOG_ERROR("[Digest] HMAC failed");
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outLength));
}

QByteArray Digest::md5(const QByteArray& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLength = 0;
    if (!EVP_Digest(data.constData(), static_cast<size_t>(data.size()), out, &outLength, EVP_md5(), nullptr)) {
        LC_LOG_ERROR("[Digest] MD5 failed");
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outLength));
}

int Digest::length(HMACAlgorithm algorithm)
{
    return EVP_MD_get_size(messageDigest(algorithm));
}

} // namespace lc
