#include "app/core/StringHelpers.h"

#include "TestUtil.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lc;

TEST(StringHelpers, HmacIsBase64OfTheUtf8Digest)
{
    // RFC 4231 case 2, as the log-upload client uses it (text = message, key = key).
    EXPECT_EQ(hmac("what do ya want for nothing?", HMACAlgorithm::sha256, "Jefe"),
              QString::fromLatin1(QByteArray::fromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843")
                                      .toBase64()));

    struct Case {
        HMACAlgorithm algorithm;
        QCryptographicHash::Algorithm qt;
        int length;
    };
    const std::vector<Case> cases = {
        {HMACAlgorithm::md5, QCryptographicHash::Md5, 24},       {HMACAlgorithm::sha1, QCryptographicHash::Sha1, 28},
        {HMACAlgorithm::sha224, QCryptographicHash::Sha224, 40}, {HMACAlgorithm::sha256, QCryptographicHash::Sha256, 44},
        {HMACAlgorithm::sha384, QCryptographicHash::Sha384, 64}, {HMACAlgorithm::sha512, QCryptographicHash::Sha512, 90},
    };
    const QString key = QString::fromUtf8("schlüssel-🔑");
    const QString text = QString::fromUtf8("1718000000 ünïcode");
    for (const Case& c : cases) {
        const QString result = hmac(text, c.algorithm, key);
        EXPECT_EQ(result.size(), c.length);
        QString joined = result;
        joined.remove("\r\n");
        EXPECT_EQ(QByteArray::fromBase64(joined.toLatin1()),
                  QMessageAuthenticationCode::hash(text.toUtf8(), key.toUtf8(), c.qt));
    }
    EXPECT_TRUE(hmac("1718000000", HMACAlgorithm::sha256, "k").endsWith('='));
    const QString long512 = hmac("1718000000", HMACAlgorithm::sha512, "k");
    EXPECT_EQ(long512.indexOf("\r\n"), 76);
    EXPECT_EQ(long512.count("\r\n"), 1);
    EXPECT_EQ(hmac("", HMACAlgorithm::sha256, "").size(), 44);
}

TEST(StringHelpers, Md5Hex)
{
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    const QString path = QString::fromUtf8("/home/ü/Bilder/photo 1.jpg");
    EXPECT_EQ(md5Hex(path), QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex()));
}

TEST(StringHelpers, Validators)
{
    struct Case {
        QString text;
        bool pairCode;
        bool digits;
        bool ipv4;
    };
    const std::vector<Case> cases = {
        {"", true, true, true},
        {"M2235876L", true, false, false},
        {"AB", true, false, false},
        {"A1B", true, false, false},
        {"A", false, false, false},
        {QString::fromUtf8("Ä12B"), false, false, false},
        {QString::fromUtf8("A١B"), false, false, false},
        {"M22358760L", false, false, false},
        {"m2235876l", false, false, false},
        {"M2235876", false, false, false},
        {"0123", false, true, false},
        {"12a", false, false, false},
        {"-12", false, false, false},
        {QString::fromUtf8("١٢٣"), false, false, false},
        {"192.168.1.10", false, false, true},
        {"010.0.0.1", false, false, true},
        {"0.0.0.0", false, false, true},
        {"255.255.255.255", false, false, true},
        {"256.1.1.1", false, false, false},
        {"1.1.1", false, false, false},
        {"1.1.1.1 ", false, false, false},
        {" 1.1.1.1", false, false, false},
        {"1.1.1.1\n", false, false, false},
        {"0001.1.1.1", false, false, false},
        {QString::fromUtf8("١.١.١.١"), false, false, false},
        {"M2235876L\n", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidPairCode(c.text), c.pairCode) << c.text.toStdString();
        EXPECT_EQ(isDigitsOnly(c.text), c.digits) << c.text.toStdString();
        EXPECT_EQ(isValidIPv4(c.text), c.ipv4) << c.text.toStdString();
    }
}

TEST(StringHelpers, ConvertToDictionary)
{
    const auto one = convertToDictionary(R"({"type":"hi"})");
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->size(), 1);
    EXPECT_EQ(one->value("type").toString(), "hi");

    {
        test::LogCapture capture;
        EXPECT_FALSE(convertToDictionary(R"([1,2])").has_value());
        EXPECT_TRUE(capture.lines().empty());
    }
    for (const QString& text : {QString(R"("bare")"), QString("42"), QString("not json"), QString(),
                                QString(R"({"password":"hunter2")"), QString(QChar(0xD800))}) {
        test::LogCapture capture;
        EXPECT_FALSE(convertToDictionary(text).has_value()) << text.toStdString();
        EXPECT_TRUE(capture.contains("[JSONSerialization] convert to dictionary error: ")) << text.toStdString();
        EXPECT_FALSE(capture.contains("hunter2"));
    }
}

TEST(StringHelpers, FormatDuration)
{
    const std::vector<std::pair<double, QString>> cases = {
        {0, "00:00:00"},         {59.9, "00:00:59"},       {60, "00:01:00"},
        {3661, "01:01:01"},      {86399, "23:59:59"},      {360000, "100:00:00"},
        {-0.5, "00:00:00"},      {std::nan(""), "00:00:00"}, {std::numeric_limits<double>::infinity(), "00:00:00"},
        {1e300, "00:00:00"},     {-std::numeric_limits<double>::infinity(), "00:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatDuration(seconds), text) << seconds;
}
