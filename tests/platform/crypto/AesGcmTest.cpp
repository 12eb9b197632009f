#include "platform/crypto/AesGcm.h"

#include <gtest/gtest.h>

namespace lc {
namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

struct KnownAnswer {
    const char* name;
    const char* key;
    const char* nonce;
    const char* plaintext;
    const char* ciphertext;
    const char* tag;
};

// Test cases 1 to 3 of the GCM submission to NIST (McGrew and Viega), the known answers that
// NIST SP 800-38D implementations are checked against: 128-bit key, 96-bit IV, no additional data.
const KnownAnswer kKnownAnswers[] = {
    {"empty", "00000000000000000000000000000000", "000000000000000000000000", "", "",
     "58e2fccefa7e3061367f1d57a4e7455a"},
    {"one zero block", "00000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
    {"four blocks", "feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa"
     "0de657ba637b391aafd255",
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a"
     "0aac973d58e091473f5985",
     "4d5c2af327cd64a62cf35abd2ba6fab4"},
};

TEST(AesGcm, SealsAndOpensTheKnownAnswers)
{
    for (const KnownAnswer& answer : kKnownAnswers) {
        SCOPED_TRACE(answer.name);
        const auto box = AesGcm::seal(hex(answer.key), hex(answer.nonce), hex(answer.plaintext));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->ciphertext.toHex(), QByteArray(answer.ciphertext));
        EXPECT_EQ(box->tag.toHex(), QByteArray(answer.tag));

        const SealedBox given{hex(answer.nonce), hex(answer.ciphertext), hex(answer.tag)};
        EXPECT_EQ(AesGcm::open(hex(answer.key), given), std::optional(hex(answer.plaintext)));
    }
}

TEST(AesGcm, AnyChangedBitFailsToOpen)
{
    const KnownAnswer& answer = kKnownAnswers[2];
    const QByteArray combined = hex(answer.nonce) + hex(answer.ciphertext) + hex(answer.tag);
    for (qsizetype byte : {qsizetype(0), qsizetype(11), qsizetype(12), combined.size() - 17, combined.size() - 1}) {
        SCOPED_TRACE(byte);
        QByteArray damaged = combined;
        damaged[byte] = static_cast<char>(damaged[byte] ^ 0x01);
        const auto box = AesGcm::split(damaged);
        ASSERT_TRUE(box);
        EXPECT_FALSE(AesGcm::open(hex(answer.key), *box));
    }
    QByteArray otherKey = hex(answer.key);
    otherKey[0] = static_cast<char>(otherKey[0] ^ 0x80);
    EXPECT_FALSE(AesGcm::open(otherKey, *AesGcm::split(combined)));
}

TEST(AesGcm, RefusesWrongSizes)
{
    const QByteArray key(16, 'k');
    EXPECT_FALSE(AesGcm::seal(QByteArray(15, 'k'), "text"));
    EXPECT_FALSE(AesGcm::seal(QByteArray(32, 'k'), "text"));
    EXPECT_FALSE(AesGcm::seal(key, QByteArray(16, 'n'), "text"));
    EXPECT_FALSE(AesGcm::split(QByteArray(27, 'x')));
    const auto shortest = AesGcm::split(QByteArray(28, 'x'));
    ASSERT_TRUE(shortest);
    EXPECT_TRUE(shortest->ciphertext.isEmpty());
    EXPECT_FALSE(AesGcm::open(key, SealedBox{QByteArray(12, 'n'), "abc", QByteArray(15, 't')}));
}

TEST(AesGcm, FreshNonceForEverySealing)
{
    const QByteArray key(16, 'k');
    const auto first = AesGcm::seal(key, "same text");
    const auto second = AesGcm::seal(key, "same text");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->nonce, second->nonce);
    EXPECT_NE(first->combined(), second->combined());
    EXPECT_EQ(first->combined().size(), 12 + 9 + 16);
    EXPECT_EQ(AesGcm::open(key, *first), std::optional(QByteArray("same text")));
    EXPECT_EQ(AesGcm::open(key, *second), std::optional(QByteArray("same text")));
}

} // namespace
} // namespace lc
