#include "platform/crypto/Digest.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace lc;

namespace {

struct HmacCase {
    const char* name;
    QByteArray key;
    QByteArray message;
    HMACAlgorithm algorithm;
    const char* hex;
};

QByteArray repeated(char byte, int count)
{
    return QByteArray(count, byte);
}

QByteArray rangeKey()
{
    QByteArray key;
    for (int value = 1; value <= 25; ++value)
        key.append(static_cast<char>(value));
    return key;
}

const QByteArray kLargeKey = repeated('\xaa', 131);
const QByteArray kLargeKeyFirst = "Test Using Larger Than Block-Size Key - Hash Key First";
const QByteArray kLargeKeyAndData =
    "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
    "hashed before being used by the HMAC algorithm.";

// RFC 4231 (SHA-2) and RFC 2202 (MD5, SHA-1) test vectors.
const std::vector<HmacCase> kVectors = {
    {"4231-1-224", repeated('\x0b', 20), "Hi There", HMACAlgorithm::sha224,
     "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
    {"4231-1-256", repeated('\x0b', 20), "Hi There", HMACAlgorithm::sha256,
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {"4231-1-384", repeated('\x0b', 20), "Hi There", HMACAlgorithm::sha384,
     "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6"},
    {"4231-1-512", repeated('\x0b', 20), "Hi There", HMACAlgorithm::sha512,
     "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f"
     "1702e696c203a126854"},
    {"4231-2-256", "Jefe", "what do ya want for nothing?", HMACAlgorithm::sha256,
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {"4231-2-384", "Jefe", "what do ya want for nothing?", HMACAlgorithm::sha384,
     "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649"},
    {"4231-3-256", repeated('\xaa', 20), repeated('\xdd', 50), HMACAlgorithm::sha256,
     "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    {"4231-3-384", repeated('\xaa', 20), repeated('\xdd', 50), HMACAlgorithm::sha384,
     "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9febe83ef4e55966144b2a5ab39dc13814b94e3ab6e101a34f27"},
    {"4231-4-256", rangeKey(), repeated('\xcd', 50), HMACAlgorithm::sha256,
     "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    {"4231-4-384", rangeKey(), repeated('\xcd', 50), HMACAlgorithm::sha384,
     "3e8a69b7783c25851933ab6290af6ca77a9981480850009cc5577c6e1f573b4e6801dd23c4a7d679ccf8a386c674cffb"},
    {"4231-6-256", kLargeKey, kLargeKeyFirst, HMACAlgorithm::sha256,
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {"4231-6-384", kLargeKey, kLargeKeyFirst, HMACAlgorithm::sha384,
     "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952"},
    {"4231-7-256", kLargeKey, kLargeKeyAndData, HMACAlgorithm::sha256,
     "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    {"4231-7-384", kLargeKey, kLargeKeyAndData, HMACAlgorithm::sha384,
     "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5a678cc31e799176d3860e6110c46523e"},
    {"4231-7-512", kLargeKey, kLargeKeyAndData, HMACAlgorithm::sha512,
     "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0"
     "446065c97440fa8c6a58"},
    {"2202-1-md5", repeated('\x0b', 16), "Hi There", HMACAlgorithm::md5, "9294727a3638bb1c13f48ef8158bfc9d"},
    {"2202-2-md5", "Jefe", "what do ya want for nothing?", HMACAlgorithm::md5, "750c783e6ab0b503eaa86e310a5db738"},
    {"2202-1-sha1", repeated('\x0b', 20), "Hi There", HMACAlgorithm::sha1,
     "b617318655057264e28bc0b6fb378c8ef146be00"},
    {"2202-2-sha1", "Jefe", "what do ya want for nothing?", HMACAlgorithm::sha1,
     "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
};

const char* opensslName(HMACAlgorithm algorithm)
{
    switch (algorithm) {
    case HMACAlgorithm::md5:
        return "md5";
    case HMACAlgorithm::sha1:
        return "sha1";
    case HMACAlgorithm::sha224:
        return "sha224";
    case HMACAlgorithm::sha256:
        return "sha256";
    case HMACAlgorithm::sha384:
        return "sha384";
    case HMACAlgorithm::sha512:
        return "sha512";
    }
    return "";
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

TEST(Digest, HmacMatchesPublishedVectors)
{
    for (const HmacCase& vector : kVectors)
        EXPECT_EQ(Digest::hmac(vector.algorithm, vector.key, vector.message).toHex(), QByteArray(vector.hex))
            << vector.name;
}

TEST(Digest, LengthsFollowTheAlgorithm)
{
    const std::vector<std::pair<HMACAlgorithm, int>> lengths = {
        {HMACAlgorithm::md5, 16},    {HMACAlgorithm::sha1, 20},   {HMACAlgorithm::sha224, 28},
        {HMACAlgorithm::sha256, 32}, {HMACAlgorithm::sha384, 48}, {HMACAlgorithm::sha512, 64}};
    for (const auto& [algorithm, length] : lengths) {
        EXPECT_EQ(Digest::length(algorithm), length);
        EXPECT_EQ(Digest::hmac(algorithm, "key", "message").size(), length);
        // Empty key and empty message are ordinary inputs.
        EXPECT_EQ(Digest::hmac(algorithm, {}, {}).size(), length);
    }
}

TEST(Digest, HmacAgreesWithTheOpensslCommand)
{
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty())
        GTEST_SKIP() << "no openssl command";
    for (HMACAlgorithm algorithm : {HMACAlgorithm::md5, HMACAlgorithm::sha1, HMACAlgorithm::sha224,
                                    HMACAlgorithm::sha256, HMACAlgorithm::sha384, HMACAlgorithm::sha512}) {
        const QByteArray key = randomBytes(1 + QRandomGenerator::global()->bounded(200));
        const QByteArray message = randomBytes(QRandomGenerator::global()->bounded(1000));
        QProcess process;
        process.start(openssl, {"dgst", QString("-") + opensslName(algorithm), "-mac", "HMAC", "-macopt",
                                "hexkey:" + QString::fromLatin1(key.toHex())});
        ASSERT_TRUE(process.waitForStarted());
        process.write(message);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished());
        const QByteArray output = process.readAllStandardOutput().trimmed();
        EXPECT_EQ(output.mid(output.lastIndexOf(' ') + 1), Digest::hmac(algorithm, key, message).toHex())
            << opensslName(algorithm);
    }
}

TEST(Digest, Md5MatchesPublishedVectors)
{
    const std::vector<std::pair<QByteArray, QByteArray>> vectors = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {QByteArray("\0\xff", 2), "d07d34efac6328007ad67c7e0a985e00"},
    };
    for (const auto& [data, hex] : vectors)
        EXPECT_EQ(Digest::md5(data).toHex(), hex) << data.toHex().constData();
}
