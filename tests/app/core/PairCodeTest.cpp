#include "app/core/HomeManger.h"
#include "app/core/PairCode.h"
#include "app/core/StringHelpers.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdint>

using namespace lc;

namespace {

QString dotted(std::uint32_t n)
{
    return QStringLiteral("%1.%2.%3.%4").arg(n >> 24).arg((n >> 16) & 0xFF).arg((n >> 8) & 0xFF).arg(n & 0xFF);
}

// The value a code stands for, read the plain way: (first letter * 26 + last letter) * 10^7 + digits.
std::uint64_t codeValue(const QString& code)
{
    const std::uint64_t letters = static_cast<std::uint64_t>(code.front().unicode() - 'A') * 26
                                  + static_cast<std::uint64_t>(code.back().unicode() - 'A');
    return letters * 10'000'000 + code.mid(1, 7).toULongLong();
}

void expectRoundTrip(std::uint32_t n)
{
    const QString address = dotted(n);
    const QString code = pairCodeFromIP(address);
    ASSERT_EQ(code.size(), 9) << address.toStdString();
    EXPECT_TRUE(isValidPairCode(code)) << code.toStdString();
    EXPECT_LE(code.front(), QLatin1Char('Q')) << code.toStdString();
    EXPECT_EQ(codeValue(code), n) << code.toStdString();
    EXPECT_EQ(ipAddressFromPairCode(code), address) << code.toStdString();
}

} // namespace

TEST(PairCode, KnownAddressesAndCodes)
{
    const std::vector<std::pair<QString, QString>> table = {
        {"192.168.1.100", "M2235876L"}, {"10.0.0.5", "A7772165Q"},      {"0.0.0.0", "A0000000A"},
        {"255.255.255.255", "Q4967295N"}, {"0.0.0.1", "A0000001A"},     {"127.0.0.1", "I0706433F"},
        {"10.201.0.1", "A0944897S"},      {"172.16.0.1", "L6729729C"},  {"0.152.150.128", "A0000000B"},
    };
    for (const auto& [address, code] : table) {
        EXPECT_EQ(pairCodeFromIP(address), code) << address.toStdString();
        EXPECT_EQ(ipAddressFromPairCode(code), address) << code.toStdString();
    }
}

TEST(PairCode, EveryAddressRoundTrips)
{
    // Octet edges in every position, then a random sweep.
    const std::vector<std::uint32_t> octets = {0, 1, 9, 10, 99, 100, 127, 128, 199, 200, 254, 255};
    for (std::uint32_t a : octets)
        for (std::uint32_t b : octets)
            for (std::uint32_t c : octets)
                for (std::uint32_t d : octets)
                    expectRoundTrip((a << 24) | (b << 16) | (c << 8) | d);

    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    for (int i = 0; i < 200'000; ++i)
        expectRoundTrip(random.generate());
}

TEST(PairCode, CodesAboveTheAddressRangeKeepTheLow32Bits)
{
    EXPECT_EQ(ipAddressFromPairCode("R0000000A"), "7.115.217.0");
    EXPECT_EQ(ipAddressFromPairCode("Z9999999Z"), "146.237.105.255");
    EXPECT_EQ(ipAddressFromPairCode("Q4967296N"), "0.0.0.0");
}

TEST(PairCode, AddressesThatAreNotFourDecimalPartsGiveNoCode)
{
    for (const char* text : {"", "192.168.1", "1.2.3.4.5", "fe80::1", "...", "1..2.3", "1.2.3.",
                                "256.0.0.1", "1.2.3.1000", "a.b.c.d", "1.2.3.-4", "+1.2.3.4", " 1.2.3.4",
                                "1.2.3.4 ", "1.2.3.4\n", "１.2.3.4", "99999999999.0.0.1"})
        EXPECT_EQ(pairCodeFromIP(QString::fromUtf8(text)), QString()) << text;
    // Leading zeros are read as decimal.
    EXPECT_EQ(pairCodeFromIP("010.000.000.005"), "A7772165Q");
}

TEST(PairCode, TextThatIsNotLetterSevenDigitsLetterGivesNoAddress)
{
    for (const char* text : {"", "M", "MZ", "M223587L", "M22358761L", "m2235876l", "M2235876l", "22235876L",
                                "M22358X6L", "M2235876", "M 235876L", "M２235876L", "É2235876L"})
        EXPECT_EQ(ipAddressFromPairCode(QString::fromUtf8(text)), QString()) << text;
    // What the pairing field does with typed text: upper-case it first.
    EXPECT_EQ(ipAddressFromPairCode(QString("m2235876l").toUpper()), "192.168.1.100");
}

TEST(PairCode, StateStoreForwardsToTheConversions)
{
    EXPECT_EQ(lc::HomeManger::pairCode("192.168.1.100"), "M2235876L");
    EXPECT_EQ(lc::HomeManger::ipAddress("M2235876L"), "192.168.1.100");
    const auto info = lc::HomeManger::parseHostInfo(R"({"hostName":"Board","hostIp":"10.0.0.5"})");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->displayName, "Board (A7772165Q)");
}
