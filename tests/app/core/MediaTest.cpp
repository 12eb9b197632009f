#include "app/core/DownloadState.h"
#include "app/core/Media.h"

#include "app/core/HomeManger.h"

#include "JsonTestUtil.h"

#include <gtest/gtest.h>

using namespace lc;

namespace {

using test::jsonValue;

using Texts = std::array<std::optional<QString>, 6>; // url, thumbnail, fileName, fileSize, clientName, fileType

Texts textsOf(const Media& m)
{
    return {m.url, m.thumbnail, m.fileName, m.fileSize, m.clientName, m.fileType};
}

} // namespace

TEST(MediaTest, DecodesEachElementByTheStrictRules)
{
    const std::nullopt_t none = std::nullopt;
    struct Case {
        const char* json;
        bool decodes;
        Texts texts;
        QString identityKey;
    };
    const Case cases[] = {
        {"{}", true, {none, none, none, none, none, none}, "|||"},
        {R"({"url": "http://b/1.mp4", "thumbnail": "http://b/1.jpg", "fileName": "1.mp4", "fileSize": "12 MB",
             "clientName": "Board", "fileType": "video"})",
         true, {QString("http://b/1.mp4"), QString("http://b/1.jpg"), QString("1.mp4"), QString("12 MB"),
                QString("Board"), QString("video")}, "http://b/1.mp4"},
        {R"({"url": "", "fileName": "a.pdf", "fileSize": "3", "clientName": "Ann", "thumbnail": "t"})", true,
         {QString(""), QString("t"), QString("a.pdf"), QString("3"), QString("Ann"), none}, "Ann|a.pdf|3|t"},
        {R"({"url": null, "fileName": "a.pdf", "fileType": "pdf"})", true,
         {none, none, QString("a.pdf"), none, none, QString("pdf")}, "|a.pdf||"},
        // Keys differing only in case and unknown keys are ignored.
        {R"({"URL": "http://b/1", "FileName": 3, "size": true})", true, {none, none, none, none, none, none}, "|||"},
        // Any non-text value under a known key fails.
        {R"({"fileSize": 1024})", false, {}, {}},
        {R"({"url": true})", false, {}, {}},
        {R"({"thumbnail": ["x"]})", false, {}, {}},
        {R"({"fileName": {"n": 1}})", false, {}, {}},
        {R"({"clientName": 0})", false, {}, {}},
        {R"({"fileType": false})", false, {}, {}},
        {"[]", false, {}, {}},
        {"\"file\"", false, {}, {}},
        {"7", false, {}, {}},
        {"null", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        QString error;
        const auto media = Media::decode(jsonValue(c.json), &error);
        ASSERT_EQ(media.has_value(), c.decodes) << error.toStdString();
        if (!media) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(textsOf(*media), c.texts);
        EXPECT_EQ(media->identityKey(), c.identityKey);
        EXPECT_FALSE(media->id().isNull());
    }
}

TEST(MediaTest, EachDecodingMakesANewIdWithTheSameKey)
{
    const QJsonValue element = jsonValue(R"({"url": "http://b/1.jpg", "fileName": "1.jpg"})");
    const auto first = Media::decode(element);
    const auto second = Media::decode(element);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id(), second->id());
    EXPECT_EQ(textsOf(*first), textsOf(*second));
    EXPECT_EQ(first->identityKey(), second->identityKey());
}

TEST(MediaTest, OneBadRecordFailsTheWholeListAndTheStoredListStays)
{
    HomeManger::resetShared();
    QList<Media>& stored = HomeManger::shared().mediaListArray;
    ASSERT_TRUE(replaceWithDecodedList(
        stored, jsonValue(R"([{"url": "u1"}, {"url": "u1", "fileName": "copy"}, {"fileName": "c"}])"), nullptr));
    ASSERT_EQ(stored.size(), 3);
    // Two records with one url share an identity key, but not an id.
    EXPECT_EQ(stored.at(0).identityKey(), stored.at(1).identityKey());
    EXPECT_NE(stored.at(0).id(), stored.at(1).id());
    EXPECT_EQ(stored.at(2).identityKey(), "|c||");

    test::expectListsFailAndKeep(stored,
        {R"([{"url": "u2"}, {"fileSize": 1024}])", R"([{"url": "u2"}, "u3"])", R"({"list": [{"url": "u2"}]})",
         "null"},
        [](const Media& a, const Media& b) { return a.id() == b.id() && textsOf(a) == textsOf(b); });
    HomeManger::resetShared();
}

TEST(MediaTest, DownloadStatesCarryTheirValues)
{
    EXPECT_EQ(DownloadState().kind(), DownloadState::Kind::idle);
    const auto done = DownloadState::completed(QUrl::fromLocalFile("/tmp/a.pdf"));
    EXPECT_EQ(done.kind(), DownloadState::Kind::completed);
    EXPECT_EQ(done.localURL().toLocalFile(), "/tmp/a.pdf");
    const auto failed = DownloadState::failed({"QNetworkReply", 203, "not found"});
    EXPECT_EQ(failed.error().code, 203);
    EXPECT_EQ(failed.error().description, "not found");
    EXPECT_NE(failed, DownloadState::failed({"QNetworkReply", 5, "cancelled"}));
    EXPECT_EQ(DownloadState::cancelled(), DownloadState::cancelled());

    struct Case {
        DownloadState state;
        bool terminal;
    };
    for (const Case& c : {Case{DownloadState::idle(), false}, Case{DownloadState::downloading(), false},
                          Case{done, true}, Case{failed, true}, Case{DownloadState::cancelled(), true}})
        EXPECT_EQ(c.state.isTerminal(), c.terminal) << static_cast<int>(c.state.kind());
}
