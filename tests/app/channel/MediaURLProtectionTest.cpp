#include "app/channel/MediaURLProtection.h"
#include "app/core/HomeManger.h"

#include "platform/crypto/AesGcm.h"
#include "platform/foundation/UserDefaults.h"

#include "SuiteAudit.h"
#include "TestUtil.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace lc {
namespace {

constexpr const char* kKey = "LcTestKey-16char";
constexpr const char* kURL = "http://10.201.0.1:8080/images/5d41402abc4b2a76b9719d911017c592.jpg";
// Sealed with Java's own AES/GCM/NoPadding (SunJCE provider, OpenJDK 17) under kKey and the nonce
// 000102030405060708090a0b: an implementation that shares no code with OpenSSL.
constexpr const char* kJavaSealedURL =
    "000102030405060708090a0bd838f9144d93fb0cdfcdbf9396d9d73d61e0ea2be67f1342f2d1d7496dae736e7e8e24e2ca7558ea7711"
    "cc3b493257a3d99d53573d06ef358d1a911145992ff5c6c0609d1c55e1a32f49824a3f8dbf401920";

class MediaURLProtectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        setKey(QString::fromLatin1(kKey));
    }
    void TearDown() override
    {
        HomeManger::resetShared();
        UserDefaults::resetShared();
    }
    static void setKey(const QString& key)
    {
        test::noteSecret(key);
        UserDefaults::standard().set(QString::fromLatin1(MediaURLProtection::kKeySetting), key);
    }
};

TEST_F(MediaURLProtectionTest, OpensWhatAnotherImplementationSealed)
{
    EXPECT_EQ(decryptURL(QString::fromLatin1(kJavaSealedURL)), std::optional(QString::fromLatin1(kURL)));
    EXPECT_EQ(decryptURL(QString::fromLatin1(kJavaSealedURL).toUpper()), std::optional(QString::fromLatin1(kURL)));
}

TEST_F(MediaURLProtectionTest, SealsAsTheBoardExpects)
{
    const QString url = QString::fromLatin1(kURL);
    const QString first = encryptURL(url);
    const QString second = encryptURL(url);
    EXPECT_NE(first, second) << "every sealing draws a fresh nonce";
    for (const QString& sealed : {first, second}) {
        EXPECT_EQ(sealed.size(), 2 * (28 + url.toUtf8().size()));
        EXPECT_EQ(sealed, sealed.toLower());
        EXPECT_EQ(decryptURL(sealed), std::optional(url));
    }
    const QString unicode = QStringLiteral("http://10.201.0.1:8080/images/Übersicht.jpg");
    EXPECT_EQ(decryptURL(encryptURL(unicode)), std::optional(unicode));
}

TEST_F(MediaURLProtectionTest, OnlyBoardsThatAskForItGetSealedURLs)
{
    const QString url = QString::fromLatin1(kURL);
    HomeManger::shared().compatCode = 0;
    EXPECT_EQ(encryptURL(url), url);
    EXPECT_EQ(encryptURL(url, 2), url);
    HomeManger::shared().compatCode = 1;
    EXPECT_NE(encryptURL(url), url);
}

TEST_F(MediaURLProtectionTest, PlainURLsPassThroughUntouched)
{
    for (const QString& plain : {QString(), QStringLiteral("http://a/b.jpg"), QString::fromLatin1(kURL),
                                 QStringLiteral("http://10.201.0.1:8080/videos/") + QString(60, u'a')}) {
        SCOPED_TRACE(plain.toStdString());
        EXPECT_EQ(decryptURL(plain), std::optional(plain));
    }
}

TEST_F(MediaURLProtectionTest, DamagedOrWronglySizedSealsAreRejectedAndLogged)
{
    const QString sealed = QString::fromLatin1(kJavaSealedURL);
    QString tamperedTag = sealed;
    tamperedTag[tamperedTag.size() - 1] = tamperedTag.at(tamperedTag.size() - 1) == u'0' ? u'1' : u'0';
    QString tamperedText = sealed;
    tamperedText[30] = tamperedText.at(30) == u'0' ? u'1' : u'0';
    const QByteArray notUtf8 = AesGcm::seal(QByteArray(kKey), QByteArray("\xff\xfe\xfd"))->combined();

    struct Case {
        const char* name;
        QString text;
        const char* reason;
    };
    const Case cases[] = {
        {"nonce and tag only", QString(56, u'a'), "too short"},
        {"odd length", QString(57, u'b'), "too short"},
        {"odd length, long", sealed.left(sealed.size() - 1), "odd length"},
        {"changed tag digit", tamperedTag, "does not authenticate"},
        {"changed text digit", tamperedText, "does not authenticate"},
        {"not UTF-8", QString::fromLatin1(notUtf8.toHex()), "not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        EXPECT_FALSE(decryptURL(c.text));
        EXPECT_TRUE(log.contains("protected URL rejected")) << c.name;
        EXPECT_TRUE(log.contains(c.reason));
    }
}

TEST_F(MediaURLProtectionTest, WithoutAUsableKeyNothingIsSealedOrOpened)
{
    const QString url = QString::fromLatin1(kURL);
    for (const QString& key : {QStringLiteral("short"), QStringLiteral("seventeen-chars!!"),
                               QStringLiteral("tab\there-16chars")}) {
        SCOPED_TRACE(key.toStdString());
        setKey(key);
        test::LogCapture log;
        EXPECT_EQ(encryptURL(url), url);
        EXPECT_FALSE(decryptURL(QString::fromLatin1(kJavaSealedURL)));
        EXPECT_TRUE(log.contains("not 16 printable ASCII characters"));
        EXPECT_FALSE(log.contains(key.toStdString())) << "the key never reaches the log";
    }
    UserDefaults::standard().remove(QString::fromLatin1(MediaURLProtection::kKeySetting));
    test::LogCapture log;
    EXPECT_EQ(encryptURL(url), url);
    EXPECT_TRUE(log.contains("no media URL key"));
}

TEST_F(MediaURLProtectionTest, HexadecimalHelpers)
{
    EXPECT_EQ(hexEncodedString(QByteArray("\x00\x0f\xa0\xff", 4)), QStringLiteral("000fa0ff"));
    EXPECT_EQ(hexEncodedString({}), QString());
    EXPECT_EQ(dataFromHexString(QStringLiteral("000FA0ff")), std::optional(QByteArray("\x00\x0f\xa0\xff", 4)));
    EXPECT_EQ(dataFromHexString(QString()), std::optional(QByteArray()));
    EXPECT_FALSE(dataFromHexString(QStringLiteral("abc")));
    EXPECT_FALSE(dataFromHexString(QStringLiteral("0g")));
    EXPECT_FALSE(dataFromHexString(QStringLiteral("+1")));
}

// Python's "cryptography" package as the peer, both ways, when it is installed.
TEST_F(MediaURLProtectionTest, InteroperatesWithPythonCryptography)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QString script = QStringLiteral(R"(
import sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key = sys.argv[1].encode()
if sys.argv[2] == "open":
    data = bytes.fromhex(sys.argv[3])
    print(AESGCM(key).decrypt(data[:12], data[12:], None).decode())
else:
    import os
    nonce = os.urandom(12)
    print((nonce + AESGCM(key).encrypt(nonce, sys.argv[3].encode(), None)).hex())
)");
    auto run = [&](const QString& mode, const QString& argument) {
        QProcess process;
        process.start(python, {QStringLiteral("-c"), script, QString::fromLatin1(kKey), mode, argument});
        EXPECT_TRUE(process.waitForFinished(30000));
        return std::pair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed());
    };
    const auto probe = run(QStringLiteral("seal"), QStringLiteral("x"));
    if (probe.first != 0)
        GTEST_SKIP() << "python3 has no cryptography package";

    const QString url = QString::fromLatin1(kURL);
    const auto opened = run(QStringLiteral("open"), encryptURL(url));
    EXPECT_EQ(opened.first, 0);
    EXPECT_EQ(opened.second, url);

    const auto sealed = run(QStringLiteral("seal"), url);
    ASSERT_EQ(sealed.first, 0);
    EXPECT_EQ(decryptURL(sealed.second), std::optional(url));
}

} // namespace
} // namespace lc
