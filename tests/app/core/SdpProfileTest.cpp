#include "app/core/SdpProfile.h"

#include "TestUtil.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace lc;

namespace {

const QString kLine96 = "a=fmtp:96 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=640c1f";
const QString kLine98 = "a=fmtp:98 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=640c1f";
const char* kWarning = "Couldn't find the h264 profile line in SDP so returning the original sdp";

QString sdp(const QStringList& lines, const QString& ending = "\n")
{
    return lines.join(ending) + ending;
}

const QStringList kHead = {"v=0", "o=- 1 2 IN IP4 127.0.0.1", "s=-", "t=0 0",
                           "m=video 9 UDP/TLS/RTP/SAVPF 96 97 98", "a=ice-pwd:secretsecretsecret",
                           "a=rtpmap:96 H264/90000", "a=rtpmap:98 H264/90000"};

} // namespace

TEST(SdpProfile, RewritesOnlyTheFirstMatchingLine)
{
    struct Case {
        const char* name;
        QStringList in;
        QStringList out;
    };
    const std::vector<Case> cases = {
        {"96 before 98",
         kHead + QStringList{"a=fmtp:96 packetization-mode=0;profile-level-id=42e01f", "a=fmtp:98 profile-level-id=4d001f"},
         kHead + QStringList{kLine96, "a=fmtp:98 profile-level-id=4d001f"}},
        {"98 only", kHead + QStringList{"a=fmtp:98 level-asymmetry-allowed=0;profile-level-id=42001f"},
         kHead + QStringList{kLine98}},
        {"98 before 96", kHead + QStringList{"a=fmtp:98 x=1", "a=fmtp:96 y=2"}, kHead + QStringList{kLine98, "a=fmtp:96 y=2"}},
        {"line without parameters", QStringList{"a=fmtp:96"}, QStringList{kLine96}},
        // The prefix test is textual: payload 960 also starts with "a=fmtp:96".
        {"prefix only", QStringList{"a=fmtp:960 x=1"}, QStringList{kLine96}},
    };
    for (const Case& c : cases) {
        const QString result = fixH264Profile(sdp(c.in));
        EXPECT_EQ(result, sdp(c.out)) << c.name;
        EXPECT_EQ(result.count('\n'), sdp(c.in).count('\n')) << c.name;
    }
}

TEST(SdpProfile, CarriageReturnsStayExceptOnTheReplacedLine)
{
    const QStringList lines = kHead + QStringList{"a=fmtp:96 profile-level-id=42e01f", "a=mid:0"};
    const QString result = fixH264Profile(sdp(lines, "\r\n"));
    QStringList expected = kHead;
    for (QString& line : expected)
        line += '\r';
    expected << kLine96 << "a=mid:0\r" << "";
    EXPECT_EQ(result, expected.join('\n'));

    // The replaced line is the last one and has no line feed after it.
    EXPECT_EQ(fixH264Profile("v=0\r\na=fmtp:98 x=1\r"), "v=0\r\n" + kLine98);
}

TEST(SdpProfile, NoMatchingLineGivesTheInputAndAWarning)
{
    for (const QString& input :
         {sdp(kHead + QStringList{"a=fmtp:97 apt=96", "a=fmtp:100 x=1"}), QString(), QString("garbage\n\n\r\n"),
          QString(" a=fmtp:96 x=1"), QString("A=FMTP:96 x=1"), QString("a=fmtp:9"), QString(QChar(0xFFFD))}) {
        test::LogCapture capture;
        EXPECT_EQ(fixH264Profile(input), input);
        EXPECT_TRUE(capture.contains(kWarning)) << input.toStdString();
    }
}

TEST(SdpProfile, TheLogCarriesNoSecrets)
{
    test::LogCapture capture;
    fixH264Profile(sdp(kHead + QStringList{"a=fmtp:96 x=1"}));
    EXPECT_TRUE(capture.contains("profile-level-id=640c1f"));
    EXPECT_FALSE(capture.contains("secretsecretsecret"));
}
