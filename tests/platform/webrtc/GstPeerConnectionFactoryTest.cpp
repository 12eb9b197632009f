// The GStreamer engine checks its elements before it builds anything: with one hidden, creation
// fails at once and names the element and the package that brings it.

#include "platform/webrtc/GstElementCheck.h"
#include "platform/webrtc/GstPeerConnectionFactory.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <set>

namespace lc {
namespace {

class GstPeerConnectionFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GstPeerConnectionFactory::setAudioSourceDescription(QStringLiteral("audiotestsrc is-live=true wave=silence"));
    }
    void TearDown() override
    {
        GstElementCheck::setLookup(nullptr);
        GstPeerConnectionFactory::setAudioSourceDescription(QStringLiteral("pulsesrc"));
    }

    static void hide(std::set<QString> hidden)
    {
        GstElementCheck::setLookup([hidden = std::move(hidden)](const QString& factory) {
            return !hidden.count(factory) && GstElementCheck::registryHas(factory);
        });
    }

    static PeerConnectionResult make()
    {
        GstPeerConnectionFactory factory({});
        return factory.makePeerConnection({}, {}, nullptr);
    }
};

TEST_F(GstPeerConnectionFactoryTest, AHiddenElementIsNamedWithItsPackage)
{
    struct Row {
        const char* element;
        const char* package;
        const char* audioSource;
    };
    const Row rows[] = {
        {"webrtcbin", "gstreamer1.0-plugins-bad", nullptr},
        {"nicesrc", "gstreamer1.0-nice", nullptr},
        {"nicesink", "gstreamer1.0-nice", nullptr},
        {"dtlssrtpenc", "gstreamer1.0-plugins-bad", nullptr},
        {"srtpdec", "gstreamer1.0-plugins-bad", nullptr},
        {"rtpbin", "gstreamer1.0-plugins-good", nullptr},
        {"rtpulpfecenc", "gstreamer1.0-plugins-good", nullptr},
        {"appsrc", "gstreamer1.0-plugins-base", nullptr},
        {"queue", "libgstreamer1.0-0", nullptr},
        {"videoconvert", "gstreamer1.0-plugins-base", nullptr},
        {"x264enc", "gstreamer1.0-plugins-ugly", nullptr},
        {"rtph264pay", "gstreamer1.0-plugins-good", nullptr},
        {"vp8enc", "gstreamer1.0-plugins-good", nullptr},
        {"vp9enc", "gstreamer1.0-plugins-good", nullptr},
        {"opusenc", "gstreamer1.0-plugins-base", nullptr},
        {"rtpopuspay", "gstreamer1.0-plugins-good", nullptr},
        {"rtph264depay", "gstreamer1.0-plugins-good", nullptr},
        {"h264parse", "gstreamer1.0-plugins-bad", nullptr},
        {"avdec_h264", "gstreamer1.0-libav", nullptr},
        {"vp8dec", "gstreamer1.0-plugins-good", nullptr},
        {"vp9dec", "gstreamer1.0-plugins-good", nullptr},
        {"appsink", "gstreamer1.0-plugins-base", nullptr},
        {"audiotestsrc", "gstreamer1.0-plugins-base", nullptr},
        {"pulsesrc", "gstreamer1.0-plugins-good", "pulsesrc"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.element);
        if (row.audioSource)
            GstPeerConnectionFactory::setAudioSourceDescription(QString::fromLatin1(row.audioSource));
        hide({QString::fromLatin1(row.element)});
        test::LogCapture log;
        const PeerConnectionResult result = make();
        EXPECT_EQ(result.connection, nullptr);
        ASSERT_TRUE(result.failure.has_value());
        EXPECT_EQ(result.failure->error, PeerConnectionError::MissingComponent);
        EXPECT_EQ(result.failure->component, row.element);
        EXPECT_EQ(result.failure->package, row.package);
        EXPECT_TRUE(log.contains(std::string("[GstPeerConnection] missing GStreamer element: ") + row.element +
                                 " (package " + row.package + ")"));
    }
}

TEST_F(GstPeerConnectionFactoryTest, OfSeveralMissingTheFirstACallWouldMeetIsNamed)
{
    hide({QStringLiteral("avdec_h264"), QStringLiteral("x264enc"), QStringLiteral("nicesrc")});
    const PeerConnectionResult result = make();
    ASSERT_TRUE(result.failure.has_value());
    EXPECT_EQ(result.failure->component, "nicesrc");
    EXPECT_EQ(result.failure->description(), "missing component nicesrc (package gstreamer1.0-nice)");
}

TEST_F(GstPeerConnectionFactoryTest, AnAudioSourceTheRegistryLacksIsNamedWithoutAPackage)
{
    GstPeerConnectionFactory::setAudioSourceDescription(QStringLiteral("lcabsentaudiosrc device=x ! audioconvert"));
    test::LogCapture log;
    const PeerConnectionResult result = make();
    EXPECT_EQ(result.connection, nullptr);
    ASSERT_TRUE(result.failure.has_value());
    EXPECT_EQ(result.failure->component, "lcabsentaudiosrc");
    EXPECT_TRUE(result.failure->package.isEmpty());
    EXPECT_TRUE(log.contains("[GstPeerConnection] missing GStreamer element: lcabsentaudiosrc"));
}

TEST_F(GstPeerConnectionFactoryTest, WithEverythingInstalledAConnectionIsMade)
{
    const PeerConnectionResult result = make();
    EXPECT_FALSE(result.failure.has_value()) << result.failure->description().toStdString();
    ASSERT_NE(result.connection, nullptr);
    result.connection->close();
}

} // namespace
} // namespace lc
