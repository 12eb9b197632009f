#include "app/channel/MessageVocabulary.h"

#include "QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace lc;

namespace {

template <WireEnum E>
QStringList wireTexts()
{
    QStringList texts;
    for (E value : allCases<E>())
        texts.append(rawValue(value));
    return texts;
}

template <WireEnum E>
void expectRoundTrip()
{
    for (E value : allCases<E>()) {
        const auto back = fromRaw<E>(rawValue(value));
        ASSERT_TRUE(back.has_value()) << rawValue(value).toStdString();
        EXPECT_EQ(*back, value);
    }
}

} // namespace

TEST(MessageVocabulary, EveryEnumerationSpellsItsCasesExactlyInOrder)
{
    EXPECT_EQ(wireTexts<MessageType>(),
              (QStringList{"clientInfo", "startCall", "keyPress", "textInput", "touch", "touchMode",
                           "annotationConfigure", "clearAnnotation", "screenshot", "bye", "playMedia", "pauseMedia",
                           "resumeMedia", "seekMedia", "stopMedia", "mediaPlaybackTime", "mediaPlaybackStatus",
                           "hostController", "castRequest", "mediaPlaybackError", "connectPassword",
                           "doNotDisturb", "synchronize", "client", "connection", "byom"}));
    EXPECT_EQ(wireTexts<CastCategory>(), (QStringList{"video", "image", "screen", "camera", "airplay", "miracast",
                                                      "chromecast", "tx", "document", "webcasting_screen"}));
    EXPECT_EQ(wireTexts<ControlAction>(), (QStringList{"feedback", "request", "deny", "approve", "abandon", "cancel",
                                                       "transfer", "forbid", "disconnect", "disconnectAll"}));
    EXPECT_EQ(wireTexts<HostControllerCommand>(),
              (QStringList{"transfer", "clientRefresh", "hostRefresh", "clearAnnotation", "connection"}));
    EXPECT_EQ(wireTexts<CastResponseAction>(),
              (QStringList{"approve", "deny", "cancel", "feedback", "forbid", "close"}));
    EXPECT_EQ(wireTexts<TouchAction>(), (QStringList{"hover", "down", "move", "up", "longPress"}));
    EXPECT_EQ(wireTexts<PlaybackStatus>(),
              (QStringList{"prepare", "play", "pause", "buffering", "seeking", "complete", "stop"}));
    EXPECT_EQ(wireTexts<DocumentType>(), (QStringList{"image", "video", "word", "ppt", "pdf", "excel"}));
    EXPECT_EQ(wireTexts<MediaType>(), (QStringList{"image", "video"}));
    EXPECT_EQ(wireTexts<CastRequestCommand>(), (QStringList{"request", "response"}));
    EXPECT_EQ(wireTexts<ClientRefreshAction>(), (QStringList{"refreshClient", "refreshAll"}));
    EXPECT_EQ(wireTexts<CallDirection>(), (QStringList{"up", "down"}));
    EXPECT_EQ(wireTexts<ShareMediaCommand>(), (QStringList{"enable", "disable"}));
}

TEST(MessageVocabulary, TextsConvertBackToTheirCases)
{
    expectRoundTrip<MessageType>();
    expectRoundTrip<CastCategory>();
    expectRoundTrip<ControlAction>();
    expectRoundTrip<HostControllerCommand>();
    expectRoundTrip<CastResponseAction>();
    expectRoundTrip<TouchAction>();
    expectRoundTrip<PlaybackStatus>();
    expectRoundTrip<DocumentType>();
    expectRoundTrip<MediaType>();
    expectRoundTrip<CastRequestCommand>();
    expectRoundTrip<ClientRefreshAction>();
    expectRoundTrip<CallDirection>();
    expectRoundTrip<ShareMediaCommand>();
    EXPECT_EQ(fromRaw<CastCategory>("webcasting_screen"), CastCategory::webcasting_screen);
    EXPECT_EQ(rawValue(CastCategory::webcasting_screen), QStringLiteral("webcasting_screen"));
}

TEST(MessageVocabulary, OnlyTheExactWholeTextGivesACase)
{
    for (const char* text : {"Screen", "SCREEN", "screen ", " screen", "scree", ""})
        EXPECT_FALSE(fromRaw<CastCategory>(text).has_value()) << text;
    EXPECT_EQ(fromRaw<CastCategory>("screen"), CastCategory::screen);
    // One text, three readings: each depends only on the field read.
    EXPECT_EQ(fromRaw<DocumentType>("image"), DocumentType::image);
    EXPECT_EQ(fromRaw<MediaType>("image"), MediaType::image);
    EXPECT_EQ(fromRaw<CastCategory>("image"), CastCategory::image);
    EXPECT_FALSE(fromRaw<MediaType>("pdf").has_value());
}

TEST(MessageVocabulary, CompactJsonKeepsAMessageOnOneLine)
{
    const QByteArray line =
        QJsonDocument(QJsonObject{{kTypeKey, rawValue(MessageType::bye)}, {"note", "a\nb\r\nc"}}).toJson(QJsonDocument::Compact);
    EXPECT_FALSE(line.contains('\n'));
    EXPECT_EQ(line, QByteArray(R"({"note":"a\nb\r\nc","type":"bye"})"));
}
