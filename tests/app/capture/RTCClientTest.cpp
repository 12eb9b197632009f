// The client's contract against a scripted engine: report order, the candidate queue, bitrates, the
// audio rule and the end of a call.

#include "app/core/CaptureSettings.h"
#include "app/capture/RTCClient.h"
#include "platform/foundation/NotificationCenter.h"
#include "ScriptedWebRTC.h"
#include "TestUtil.h"
#include "WebRTCTestPeers.h"

#include <gtest/gtest.h>

#include <thread>

namespace lc {
namespace {

IceCandidate candidate(int n)
{
    return IceCandidate{QStringLiteral("candidate:%1 1 udp 1 127.0.0.1 %2 typ host").arg(n).arg(40000 + n), 0,
                        QStringLiteral("0")};
}

class RTCClientTest : public ::testing::Test {
protected:
    void SetUp() override { resetCaptureSettings(); }
    void TearDown() override { resetCaptureSettings(); }

    std::shared_ptr<RTCClient> makeClient(bool video = true, bool audio = true)
    {
        auto client = RTCClient::create({IceServer{{QStringLiteral("stun:127.0.0.1:19302")}}}, video, audio);
        client->setDelegate(delegate);
        return client;
    }
    test::ScriptedPeerConnection& engine() { return *scope.factory->connection; }

    test::ScriptedEngineScope scope;
    std::shared_ptr<test::RecordingDelegate> delegate = std::make_shared<test::RecordingDelegate>();
};

TEST_F(RTCClientTest, FactoryAndPeerConnectionAreBuiltAsConfigured)
{
    auto client = makeClient();
    EXPECT_EQ(scope.factory->options.preferredCodec, "H264");
    EXPECT_EQ(scope.factory->options.fieldTrials.value("WebRTC-FlexFEC-03"), "Enabled");
    EXPECT_EQ(scope.factory->options.fieldTrials.value("WebRTC-FlexFEC-03-Advertised"), "Enabled");
    ASSERT_EQ(scope.factory->configuration.iceServers.size(), 1u);
    EXPECT_EQ(scope.factory->configuration.iceServers[0].urls, QStringList{"stun:127.0.0.1:19302"});
    EXPECT_EQ(scope.factory->constraints.optional.value("DtlsSrtpKeyAgreement"), "true");
    EXPECT_EQ(engine().bweBitrates(), (std::vector<int>{500'000, 3'000'000, 8'500'000}));
    EXPECT_TRUE(delegate->events().isEmpty()) << "construction reports nothing";
}

TEST_F(RTCClientTest, OfferingClientReportsInOrder)
{
    auto client = makeClient();
    client->startConnection();
    client->makeOffer();
    EXPECT_EQ(engine().lastConstraints().mandatory.value("OfferToReceiveVideo"), "true");
    engine().completeOffer("OFFER");
    EXPECT_EQ(delegate->events(), (QStringList{"state:connecting", "videoSource", "localStream:RTCmS", "offer"}));
    EXPECT_TRUE(engine().calls().contains("setLocal:OFFER"));

    client->receiveAnswer(QStringLiteral("ANSWER"));
    EXPECT_EQ(engine().lastRemoteRequest()->type, SdpType::Answer);
    EXPECT_EQ(engine().lastRemoteRequest()->sdp, "ANSWER");
    engine().completeRemote();
    EXPECT_EQ(delegate->events().last(), "state:connected");

    // A local description that fails later is still reported.
    engine().failLocal("late");
    EXPECT_EQ(delegate->events().last(), "error:late");
}

TEST_F(RTCClientTest, AnsweringClientReportsInOrder)
{
    auto client = makeClient(true, false);
    client->startConnection();
    client->receiveOffer(QStringLiteral("BOARD-OFFER"));
    EXPECT_EQ(engine().lastRemoteRequest()->type, SdpType::Offer);
    EXPECT_FALSE(engine().hasPendingAnswer()) << "the answer waits for the remote description";
    engine().completeRemote();
    EXPECT_EQ(engine().lastConstraints().mandatory, RTCClient::answerConstraint().mandatory);
    engine().completeAnswer("MY-ANSWER");
    EXPECT_EQ(delegate->events(),
              (QStringList{"state:connecting", "videoSource", "localStream:RTCmS", "answer", "state:connected"}));
    EXPECT_TRUE(engine().calls().contains("setLocal:MY-ANSWER"));
    EXPECT_EQ(client->audioTrack(), nullptr);
}

TEST_F(RTCClientTest, OnlyTheBoardsOfferIsRewrittenForH264)
{
    struct Row {
        const char* name;
        QString offer;
        QString applied;
    };
    const std::vector<Row> rows = {
        {"fmtp 96 rewritten", "v=0\r\na=fmtp:96 profile-level-id=42e01f\r\na=x\r\n",
         "v=0\r\na=fmtp:96 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=640c1f\na=x\r\n"},
        {"no H.264 line", "v=0\r\na=fmtp:111 minptime=10\r\n", "v=0\r\na=fmtp:111 minptime=10\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto client = makeClient(true, false);
        client->receiveOffer(row.offer);
        EXPECT_EQ(engine().lastRemoteRequest()->sdp, row.applied);
    }
    // The board's answer is applied as it came.
    auto client = makeClient();
    client->receiveAnswer(rows[0].offer);
    EXPECT_EQ(engine().lastRemoteRequest()->sdp, rows[0].offer);
}

TEST_F(RTCClientTest, AudioOnlyCallOffersWithAudioConstraintAndNoVideoSource)
{
    auto client = makeClient(false, true);
    client->startConnection();
    client->makeOffer();
    EXPECT_EQ(engine().lastConstraints().mandatory, RTCClient::audioCallConstraint().mandatory);
    EXPECT_FALSE(delegate->events().contains("videoSource"));
    ASSERT_NE(client->audioTrack(), nullptr);
    EXPECT_EQ(client->audioTrack()->trackId(), "RTCaS0");
}

TEST_F(RTCClientTest, FailuresAreReportedAndChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void(RTCClient&, test::ScriptedPeerConnection&)> run;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"offer", [](RTCClient& c, test::ScriptedPeerConnection& e) { c.makeOffer(); e.failOffer("no offer"); }, "no offer"},
        {"remote answer",
         [](RTCClient& c, test::ScriptedPeerConnection& e) { c.receiveAnswer(QStringLiteral("A")); e.failRemote("bad"); },
         "bad"},
        {"remote offer",
         [](RTCClient& c, test::ScriptedPeerConnection& e) { c.receiveOffer(QStringLiteral("O")); e.failRemote("bad"); },
         "bad"},
        {"answer",
         [](RTCClient& c, test::ScriptedPeerConnection& e) {
             c.receiveOffer(QStringLiteral("O"));
             e.completeRemote();
             e.failAnswer("no answer");
         },
         "no answer"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        delegate = std::make_shared<test::RecordingDelegate>();
        auto client = makeClient();
        client->startConnection();
        client->receiveCandidate(candidate(1));
        testCase.run(*client, engine());
        const QStringList events = delegate->events();
        EXPECT_EQ(events.last(), QStringLiteral("error:") + testCase.error);
        EXPECT_EQ(events.count("state:connected"), 0);
        if (QLatin1String(testCase.name) != QLatin1String("answer")) {
            EXPECT_EQ(client->queuedRemoteIceCandidates().size(), 1u) << "a failed remote description keeps the queue";
        }
    }
}

TEST_F(RTCClientTest, AbsentSdpDoesNothing)
{
    auto client = makeClient();
    client->receiveAnswer(std::nullopt);
    client->receiveOffer(std::nullopt);
    EXPECT_FALSE(engine().hasPendingRemote());
}

TEST_F(RTCClientTest, CandidatesBeforeDuringAndAfterTheRemoteDescriptionAreAddedOnceInOrder)
{
    auto client = makeClient();
    client->startConnection();
    client->receiveCandidate(candidate(1));
    client->receiveCandidate(candidate(2));
    client->receiveAnswer(QStringLiteral("A"));
    client->receiveCandidate(candidate(3)); // while the description is being applied
    EXPECT_TRUE(engine().addedCandidates().empty());
    engine().completeRemote();
    client->receiveCandidate(candidate(4));
    EXPECT_EQ(engine().addedCandidates(), (std::vector<IceCandidate>{candidate(1), candidate(2), candidate(3), candidate(4)}));
    EXPECT_TRUE(client->queuedRemoteIceCandidates().empty());

    // A second remote description finds the queue empty and adds nothing again.
    client->receiveAnswer(QStringLiteral("A2"));
    engine().completeRemote();
    EXPECT_EQ(engine().addedCandidates().size(), 4u);
}

TEST_F(RTCClientTest, CandidatesRacingTheRemoteDescriptionOnAnotherThreadAreAddedOnceInOrder)
{
    constexpr int kCandidates = 400;
    for (int round = 0; round < 20; ++round) {
        auto client = makeClient();
        client->startConnection();
        client->receiveAnswer(QStringLiteral("A"));
        std::atomic<int> sent{0};
        std::thread engineThread([&] {
            while (sent < kCandidates / 2)
                std::this_thread::yield();
            engine().completeRemote(); // the engine's thread finishes the description mid-stream
        });
        for (int n = 0; n < kCandidates; ++n) {
            client->receiveCandidate(candidate(n));
            ++sent;
        }
        engineThread.join();
        std::vector<IceCandidate> expected;
        for (int n = 0; n < kCandidates; ++n)
            expected.push_back(candidate(n));
        ASSERT_EQ(engine().addedCandidates(), expected) << "round " << round;
    }
}

TEST_F(RTCClientTest, UpdateResolutionSetsBitratesOnEverySenderEncoding)
{
    auto client = makeClient();
    // Before startConnection there are no senders: nothing to change, nothing breaks.
    maximumBitrate = 4'000'000;
    NotificationCenter::defaultCenter().post(kUpdateResolutionNotification);
    EXPECT_TRUE(engine().senders().empty());

    client->startConnection();
    ASSERT_EQ(engine().senders().size(), 2u);
    maximumBitrate = 6'000'000;
    minimumBitrate = 2'000'000;
    NotificationCenter::defaultCenter().post(kUpdateResolutionNotification);
    for (const auto& sender : engine().senders()) {
        SCOPED_TRACE(sender->kind().toStdString());
        ASSERT_EQ(sender->parameters().encodings.size(), 1u);
        EXPECT_EQ(sender->parameters().encodings[0].maxBitrateBps, 6'000'000);
        EXPECT_EQ(sender->parameters().encodings[0].minBitrateBps, 2'000'000);
    }

    // The offer applies the values of that moment too.
    maximumBitrate = 7'000'000;
    client->makeOffer();
    engine().completeOffer("O");
    EXPECT_EQ(engine().senders()[0]->parameters().encodings[0].maxBitrateBps, 7'000'000);
}

TEST_F(RTCClientTest, AudioTrackIsOnOnlyWhenNeitherSideMutes)
{
    struct Row {
        bool hostEnabled;
        bool localMuted;
        bool on;
    };
    auto client = makeClient();
    client->startConnection();
    ASSERT_TRUE(client->audioTrack()->isEnabled()) << "created switched on";
    for (const Row row : {Row{true, true, false}, Row{true, false, false}, Row{false, true, false}, Row{false, false, true}}) {
        isHostAudioEnabled = row.hostEnabled;
        isLocalAudioMuted = row.localMuted;
        NotificationCenter::defaultCenter().post(kUpdateAudioMuteNotification);
        EXPECT_EQ(client->audioTrack()->isEnabled(), row.on) << row.hostEnabled << row.localMuted;
    }

    // A client without an audio track ignores the notification.
    auto videoOnly = RTCClient::create({}, true, false);
    videoOnly->startConnection();
    NotificationCenter::defaultCenter().post(kUpdateAudioMuteNotification);
    EXPECT_EQ(videoOnly->audioTrack(), nullptr);
}

TEST_F(RTCClientTest, RemoteStreamsReportTheirFirstVideoTrackOnly)
{
    auto client = makeClient();
    auto* observer = engine().observer();
    auto audioOnly = std::make_shared<MediaStream>("a");
    audioOnly->addAudioTrack(std::make_shared<AudioTrack>("a0"));
    observer->didAddStream(audioOnly);
    EXPECT_TRUE(delegate->events().isEmpty());

    auto twoVideo = std::make_shared<MediaStream>("v");
    twoVideo->addVideoTrack(std::make_shared<VideoTrack>("first", nullptr));
    twoVideo->addVideoTrack(std::make_shared<VideoTrack>("second", nullptr));
    observer->didAddStream(twoVideo);
    EXPECT_EQ(delegate->events(), QStringList{"remoteVideoTrack:first"});
}

TEST_F(RTCClientTest, IceStatesAreReportedBeforeTheyAreLogged)
{
    auto client = makeClient();
    test::LogCapture log;
    std::vector<bool> loggedBeforeReport;
    delegate->onIceState = [&](int state) {
        loggedBeforeReport.push_back(log.contains("peerConnection didChange newState " +
                                                  (state <= 7 ? iceConnectionStateName(static_cast<IceConnectionState>(state))
                                                              : QString::number(state))
                                                      .toStdString()));
    };
    const std::vector<std::pair<int, std::string>> rows = {
        {0, "new"},    {1, "checking"},     {2, "connected"}, {3, "completed"}, {4, "failed"},
        {5, "disconnected"}, {6, "closed"}, {7, "count"},     {42, "42"}};
    for (const auto& [state, name] : rows) {
        engine().observer()->didChangeIceConnectionState(state);
        EXPECT_TRUE(log.contains("peerConnection didChange newState " + name)) << name;
    }
    EXPECT_EQ(delegate->events().size(), rows.size());
    EXPECT_EQ(std::count(loggedBeforeReport.begin(), loggedBeforeReport.end(), true), 0);
}

TEST_F(RTCClientTest, DisconnectWithAPeerConnectionClosesCleansUpAndReportsOnce)
{
    auto client = makeClient();
    client->startConnection();
    client->disconnect();
    EXPECT_EQ(delegate->events().count("state:disconnected"), 1);
    const QStringList calls = engine().calls();
    EXPECT_LT(calls.indexOf("close"), calls.indexOf("removeStream:RTCmS"));
    EXPECT_EQ(scope.factory->cleanupCount, 1);
    EXPECT_EQ(client->audioTrack(), nullptr);

    // A disconnected client no longer follows the settings.
    maximumBitrate = 1'234'000;
    NotificationCenter::defaultCenter().post(kUpdateResolutionNotification);
    for (const auto& sender : engine().senders())
        EXPECT_NE(sender->parameters().encodings[0].maxBitrateBps, 1'234'000);
}

TEST_F(RTCClientTest, WithoutAPeerConnectionNothingRunsAndNothingIsReported)
{
    scope.factory->failPeerConnection = true;
    auto client = makeClient();
    EXPECT_EQ(client->peerConnection(), nullptr);
    client->startConnection();
    client->makeOffer();
    client->receiveOffer(QStringLiteral("O"));
    client->receiveCandidate(candidate(1));
    EXPECT_EQ(client->queuedRemoteIceCandidates().size(), 1u);
    const int observersBefore = NotificationCenter::defaultCenter().observerCount();
    client->disconnect();
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), observersBefore - 2);
    EXPECT_TRUE(delegate->events().isEmpty());
    EXPECT_EQ(scope.factory->cleanupCount, 0);
}

TEST_F(RTCClientTest, WhyTheEngineMadeNoPeerConnectionIsLogged)
{
    struct Row {
        std::optional<PeerConnectionFailure> failure;
        std::string logged;
    };
    const Row rows[] = {
        {PeerConnectionFailure{PeerConnectionError::MissingComponent, "x264enc", "gstreamer1.0-plugins-ugly"},
         "[RTCClient] no peer connection: missing component x264enc (package gstreamer1.0-plugins-ugly)"},
        {PeerConnectionFailure{PeerConnectionError::MissingComponent, "customsrc", ""},
         "[RTCClient] no peer connection: missing component customsrc"},
        {PeerConnectionFailure{PeerConnectionError::DidNotStart, "", ""},
         "[RTCClient] no peer connection: the peer connection did not start"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.logged);
        scope.factory->failure = row.failure;
        test::LogCapture log;
        auto client = makeClient();
        EXPECT_EQ(client->peerConnection(), nullptr);
        EXPECT_TRUE(log.contains(row.logged));
        EXPECT_TRUE(delegate->events().isEmpty());
    }
}

TEST_F(RTCClientTest, VideoSourceRunsAtTheCaptureFrameRate)
{
    captureFPS = 24;
    auto client = makeClient();
    client->startConnection();
    ASSERT_NE(delegate->videoSource(), nullptr);
    EXPECT_EQ(delegate->videoSource()->frameRate(), 24);

    // The board's capture values can change the rate during the call.
    captureFPS = 15;
    NotificationCenter::defaultCenter().post(kUpdateResolutionNotification);
    EXPECT_EQ(delegate->videoSource()->frameRate(), 15);

    // A rate of nothing leaves the engine its default rather than 0/1.
    captureFPS = 0;
    NotificationCenter::defaultCenter().post(kUpdateResolutionNotification);
    EXPECT_EQ(delegate->videoSource()->frameRate(), VideoSource::kDefaultFrameRate);
}

TEST_F(RTCClientTest, CompletionsAfterTheOwnerDroppedTheClient)
{
    auto client = makeClient();
    client->startConnection();
    client->makeOffer();
    std::weak_ptr<RTCClient> weak = client;
    auto connection = scope.factory->connection;
    client.reset();
    EXPECT_TRUE(weak.expired());
    connection->completeOffer("O"); // does nothing
    EXPECT_FALSE(delegate->events().contains("offer"));
    EXPECT_FALSE(connection->calls().contains("setLocal:O"));

    // The answer completion keeps its client until it has run.
    auto answering = makeClient(true, false);
    auto answeringConnection = scope.factory->connection;
    answering->receiveOffer(QStringLiteral("O"));
    answeringConnection->completeRemote();
    std::weak_ptr<RTCClient> weakAnswering = answering;
    answering.reset();
    EXPECT_FALSE(weakAnswering.expired());
    answeringConnection->completeAnswer("ANS");
    EXPECT_TRUE(delegate->events().contains("answer"));
}

TEST_F(RTCClientTest, WithoutADelegateOperationsStillRun)
{
    auto client = RTCClient::create({}, true, true);
    client->startConnection();
    client->makeOffer();
    engine().completeOffer("O");
    EXPECT_TRUE(engine().calls().contains("setLocal:O"));
}

} // namespace
} // namespace lc
