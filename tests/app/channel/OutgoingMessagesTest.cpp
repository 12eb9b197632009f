#include "ChannelFixture.h"
#include "JsonTestUtil.h"

#include "app/channel/PlayMediaList.h"
#include "app/core/Localization.h"
#include "app/core/SettingsKeys.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

using namespace lc;
using namespace lc::test;

namespace {

// The media registry as the channel sees it: picked files by served URL, screenshots numbered in order.
class FakeMediaRegistry : public MediaRegistry {
public:
    void add(const QString& url, const QString& path)
    {
        std::lock_guard lock(mutex_);
        paths_[url] = path;
    }
    std::optional<QString> localPath(const QString& servedURL) const override
    {
        std::lock_guard lock(mutex_);
        const auto found = paths_.find(servedURL);
        return found == paths_.end() ? std::nullopt : std::optional<QString>(found->second);
    }
    QString addScreenshot(const QImage& image) override
    {
        std::lock_guard lock(mutex_);
        sizes_.push_back(image.size());
        return QStringLiteral("shot/%1.jpg").arg(sizes_.size());
    }
    QImage videoThumbnail(const QString&) override
    {
        QImage frame(32, 18, QImage::Format_RGB32);
        frame.fill(Qt::darkGreen);
        return frame;
    }
    std::optional<double> videoLengthMs(const QString&) override { return std::nullopt; }
    std::vector<QSize> screenshotSizes() const
    {
        std::lock_guard lock(mutex_);
        return sizes_;
    }

private:
    mutable std::mutex mutex_;
    std::map<QString, QString> paths_;
    std::vector<QSize> sizes_;
};

QJsonObject parse(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    return document.object();
}

QJsonObject parse(const char* text)
{
    return parse(QString::fromUtf8(text));
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QColor rgba(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(alpha));
}

MirrorContent content(const QString& name)
{
    return MirrorContent(name, 7, QImage());
}

} // namespace

class OutgoingMessagesTest : public ChannelFixture {
protected:
    void SetUp() override
    {
        ChannelFixture::SetUp();
        session->advance(ConnectionEvent::autoReconnectEnded);
        setDeviceName(QStringLiteral("Desk"));
        HomeManger::shared().clientIP = QStringLiteral("10.0.0.7");
        session->setClientDescription({
            .sessionIdentifier = [] { return QStringLiteral("S-1"); },
            .hardwareModel = [] { return QStringLiteral("Model X"); },
            .mainScreenSize = [this] { return screenSize; },
        });
        session->setMediaRegistry(&registry);
        session->setUrlProtector([](const QString& url, qint64 compatCode) {
            return compatCode == 1 ? QStringLiteral("protected:") + url : url;
        });
        session->playMediaPause = std::chrono::milliseconds(0);
        ASSERT_TRUE(files.isValid());
        image = files.filePath(QStringLiteral("beach.png"));
        QImage picture(64, 40, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(image));
        video = files.filePath(QStringLiteral("talk.mp4"));
        QFile clip(video);
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        clip.write(QByteArray(2'500'000, 'v'));
        clip.close();
    }

    void TearDown() override
    {
        session->advance(ConnectionEvent::autoReconnectEnded);
        ChannelFixture::TearDown();
    }

    static void setDeviceName(const QString& name)
    {
        HomeManger::shared().storage().set(QString::fromLatin1(settings::kDeviceName), name);
    }

    // Runs `call` and returns the messages the board received because of it, parsed.
    std::vector<QJsonObject> receivedAfter(const std::function<void()>& call, int expectedLines)
    {
        const int before = static_cast<int>(board.lines().size());
        call();
        session->waitForPlayMediaTransfers();
        EXPECT_TRUE(board.waitForLineCount(before + expectedLines));
        pump(10);
        std::vector<QJsonObject> received;
        const QStringList lines = board.lines();
        for (qsizetype i = before; i < lines.size(); ++i)
            received.push_back(parse(lines.at(i)));
        return received;
    }

    QJsonObject imageItem(const QString& url, int shot, const QString& protection = QStringLiteral("protected:"))
    {
        return QJsonObject{{"url", protection + url},
                           {"media", "image"},
                           {"fileName", "beach.png"},
                           {"thumbnail", QStringLiteral("shot/%1.jpg").arg(shot)},
                           {"fileSize", PlayMediaList::formatFileSize(QFileInfo(image).size())}};
    }

    std::optional<QSizeF> screenSize = QSizeF(1440.5, 900);
    FakeMediaRegistry registry;
    QTemporaryDir files;
    QString image;
    QString video;
};

TEST_F(OutgoingMessagesTest, EveryMessageReachesTheBoardAsExactlyThisJson)
{
    connectSession();
    Device withoutDisplay;
    withoutDisplay.name = QStringLiteral("Tab");
    withoutDisplay.ip = QStringLiteral("10.0.0.9");
    withoutDisplay.status = MainControlStatus::mirrorUp;
    withoutDisplay.annotation = true;
    Device onDisplay2 = withoutDisplay;
    onDisplay2.uid = QStringLiteral("u9");
    onDisplay2.display = 2;
    const QString extendName = Localization::localized(QString::fromLatin1(outgoing::kExtendScreenNameKey));
    registry.add(QStringLiteral("img/1.png"), image);
    registry.add(QStringLiteral("img/3.png"), image);
    registry.add(QStringLiteral("vid/1.mp4"), video);
    HomeManger& home = HomeManger::shared();

    struct Row {
        const char* label;
        std::function<void()> call;
        std::vector<QJsonObject> expected;
    };
    const std::vector<Row> rows{
        {"clientInfo",
         [&] {
             home.clientDisplay = 2;
             home.compatCode = 0;
             session->sendClientInfo();
         },
         {parse(R"({"type":"clientInfo","protocolVersion":1,"buildModel":"Model X","OS":"macOS","name":"Desk",
                    "screenWidth":1440.5,"screenHeight":900,"matchCode":9,"uid":"S-1","matchCodeWindows":9,
                    "display":2,"compatCode":0})")}},
        {"clientInfo without a screen",
         [&] {
             screenSize.reset();
             home.clientDisplay = 0;
             home.compatCode = 1;
             session->sendClientInfo();
         },
         {parse(R"({"type":"clientInfo","protocolVersion":1,"buildModel":"Model X","OS":"macOS","name":"Desk",
                    "screenWidth":0,"screenHeight":0,"matchCode":9,"uid":"S-1","matchCodeWindows":9,
                    "display":0,"compatCode":1})")}},
        {"name update", [&] { session->sendClientNameUpdate(); }, {parse(R"({"type":"client","cmd":"update","name":"Desk"})")}},
        {"settings", [&] { session->sendClientSettings(true); },
         {parse(R"({"type":"client","cmd":"settings","keepDisplay":true})")}},
        {"resolution cut toward zero", [&] { session->sendClientResolution(1919.6, 1080.4); },
         {parse(R"({"type":"client","cmd":"resolution","screenWidth":1919,"screenHeight":1080})")}},
        {"password", [&] { session->sendConnectPassword(QStringLiteral("5832")); },
         {parse(R"({"type":"connectPassword","cmd":"request","password":"5832"})")}},
        {"startCall up with codec suffix",
         [&] {
             setDeviceName(QStringLiteral("Studio_VP8"));
             session->sendStartCall(QStringLiteral("up"), CastCategory::screen);
         },
         {parse(R"({"type":"startCall","direction":"up","codecName":"VP8","category":"screen"})")}},
        {"startCall lower-case suffix",
         [&] {
             setDeviceName(QStringLiteral("Desk_h264"));
             session->sendStartCall(QStringLiteral("up"), CastCategory::camera);
         },
         {parse(R"({"type":"startCall","direction":"up","category":"camera"})")}},
        {"startCall empty suffix, no category",
         [&] {
             setDeviceName(QStringLiteral("Desk_"));
             session->sendStartCall(QStringLiteral("up"), std::nullopt);
         },
         {parse(R"({"type":"startCall","direction":"up"})")}},
        {"startCall down ignores the category",
         [&] {
             setDeviceName(QStringLiteral("H264"));
             session->sendStartCall(QStringLiteral("down"), CastCategory::screen);
             setDeviceName(QStringLiteral("Desk"));
         },
         {parse(R"({"type":"startCall","direction":"down","codecName":"H264"})")}},
        {"colour packing", [&] { session->sendAnnotationConfigure(rgba(1.0, 0.5, 0.0, 1.0)); },
         {parse(R"({"type":"annotationConfigure","strokeColor":4294934272})")}},
        {"colour with half alpha", [&] { session->sendAnnotationConfigure(rgba(0.0, 0.0, 1.0, 0.5)); },
         {parse(R"({"type":"annotationConfigure","strokeColor":2130706687})")}},
        {"colour given as HSV", [&] { session->sendAnnotationConfigure(QColor::fromHsv(0, 0, 255)); },
         {parse(R"({"type":"annotationConfigure","strokeColor":4294967295})")}},
        {"transparent", [&] { session->sendAnnotationConfigure(QColor(Qt::transparent)); },
         {parse(R"({"type":"annotationConfigure","strokeColor":0})")}},
        {"do not disturb",
         [&] {
             home.isDoNotDisturbEnable = true;
             session->sendDoNotDisturbStatus();
         },
         {parse(R"({"type":"doNotDisturb","cmd":"status","action":true})")}},
        {"synchronize",
         [&] {
             home.isSynchronizeStatusEnable = false;
             session->sendSynchronizeStatus();
         },
         {parse(R"({"type":"synchronize","cmd":"status","action":false})")}},
        {"byom refresh", [&] { session->sendBYOMRefresh(QStringLiteral("audio")); },
         {parse(R"({"type":"byom","action":"refresh","mediaType":"audio"})")}},
        {"approve another client, name absent",
         [&] { session->sendHostController(ControlAction::approve, std::nullopt, QStringLiteral("10.0.0.9"), QStringLiteral("u9")); },
         {parse(R"({"type":"hostController","cmd":"transfer","action":"approve","name":"","ip":"10.0.0.9","uid":"u9"})")}},
        {"transfer request", [&] { session->sendHostTransferRequest(); },
         {parse(R"({"type":"hostController","cmd":"transfer","action":"request","name":"Desk","ip":"10.0.0.7","uid":"S-1"})")}},
        {"transfer abandon", [&] { session->sendHostTransferAbandon(); },
         {parse(R"({"type":"hostController","cmd":"transfer","action":"abandon","name":"Desk","ip":"10.0.0.7","uid":"S-1"})")}},
        {"transfer cancel", [&] { session->sendHostTransferCancel(); },
         {parse(R"({"type":"hostController","cmd":"transfer","action":"cancel","name":"Desk","ip":"10.0.0.7","uid":"S-1"})")}},
        {"client refresh without display", [&] { session->sendClientRefresh(withoutDisplay); },
         {parse(R"({"type":"hostController","cmd":"clientRefresh","action":"refreshClient","name":"Tab","ip":"10.0.0.9",
                    "uid":"","status":0,"annotation":true,"touch":false,"visible":true})")}},
        {"client refresh on display 2", [&] { session->sendClientRefresh(onDisplay2); },
         {parse(R"({"type":"hostController","cmd":"clientRefresh","action":"refreshClient","name":"Tab","ip":"10.0.0.9",
                    "uid":"u9","status":0,"annotation":true,"touch":false,"visible":true,"display":2})")}},
        {"host refresh settings",
         [&] {
             home.mirrorConfirm = true;
             home.connectionWindow = false;
             home.isForeground = true;
             session->sendHostRefreshSettings();
         },
         {parse(R"({"type":"hostController","cmd":"hostRefresh","mirrorConfirm":true,"connectionWindow":false,"isForeground":true})")}},
        {"host refresh mode",
         [&] {
             home.mode = HostMode::floating;
             session->sendHostRefreshMode(QStringLiteral("10.0.0.9"), QStringLiteral("Tab"), std::nullopt);
         },
         {parse(R"({"type":"hostController","cmd":"hostRefresh","mode":"floating","ip":"10.0.0.9","name":"Tab","uid":""})")}},
        {"disconnect one client",
         [&] { session->sendDisconnectClient(QStringLiteral("Tab"), QStringLiteral("10.0.0.9"), std::nullopt); },
         {parse(R"({"type":"hostController","cmd":"connection","action":"disconnect","name":"Tab","ip":"10.0.0.9","uid":""})")}},
        {"disconnect all", [&] { session->sendDisconnectAll(); },
         {parse(R"({"type":"hostController","cmd":"connection","action":"disconnectAll"})")}},
        {"cast request of a window after a reconnection, then the next one",
         [&] {
             session->advance(ConnectionEvent::autoReconnectBegan);
             home.mirrorContentType = MirrorContentType::window;
             session->sendCastRequest(QString(), CastCategory::screen);
             session->sendCastRequest(QString(), CastCategory::screen);
         },
         {parse(R"({"type":"castRequest","cmd":"request","name":"Desk","ip":"10.0.0.7","uid":"S-1","url":"",
                    "category":"screen","isAutoReconnect":true,"castType":"window"})"),
          parse(R"({"type":"castRequest","cmd":"request","name":"Desk","ip":"10.0.0.7","uid":"S-1","url":"",
                    "category":"screen","isAutoReconnect":false,"castType":"window"})")}},
        {"cast request of the extended display",
         [&] {
             home.mirrorContentType = MirrorContentType::screen;
             home.currentMirrorContent = content(extendName);
             session->sendCastRequest(QString(), CastCategory::screen);
         },
         {parse(R"({"type":"castRequest","cmd":"request","name":"Desk","ip":"10.0.0.7","uid":"S-1","url":"",
                    "category":"screen","isAutoReconnect":false,"castType":"extend"})")}},
        {"cast request of a physical display, then of nothing chosen",
         [&] {
             home.currentMirrorContent = content(QStringLiteral("DP-1"));
             session->sendCastRequest(QString(), CastCategory::screen);
             home.currentMirrorContent.reset();
             session->sendCastRequest(QString(), CastCategory::screen);
         },
         {parse(R"({"type":"castRequest","cmd":"request","name":"Desk","ip":"10.0.0.7","uid":"S-1","url":"",
                    "category":"screen","isAutoReconnect":false,"castType":"duplicate"})"),
          parse(R"({"type":"castRequest","cmd":"request","name":"Desk","ip":"10.0.0.7","uid":"S-1","url":"",
                    "category":"screen","isAutoReconnect":false,"castType":"duplicate"})")}},
        {"cast request of an image carries no castType",
         [&] { session->sendCastRequest(QStringLiteral("http://10.0.0.7:8080/screenshot/a.jpg"), CastCategory::image); },
         {parse(R"({"type":"castRequest","cmd":"request","name":"Desk","ip":"10.0.0.7","uid":"S-1",
                    "url":"http://10.0.0.7:8080/screenshot/a.jpg","category":"image","isAutoReconnect":false})")}},
        {"deny a cast request",
         [&] { session->sendCastRequestResponse(CastResponseAction::deny, QStringLiteral("Tab"), std::nullopt, QStringLiteral("u9")); },
         {parse(R"({"type":"castRequest","cmd":"response","action":"deny","name":"Tab","ip":"","uid":"u9"})")}},
        {"withdraw the own cast request", [&] { session->sendCastRequestCancel(); },
         {parse(R"({"type":"castRequest","cmd":"response","action":"cancel","name":"Desk","ip":"10.0.0.7","uid":"S-1"})")}},
        {"playMedia index",
         [&] {
             home.imageListIndex = 4;
             home.videoListIndex = 1;
             session->sendPlayMediaIndex(PlayMediaType::image);
             session->sendPlayMediaIndex(PlayMediaType::video);
         },
         {parse(R"({"type":"playMedia","mediaType":"image","index":4})"),
          parse(R"({"type":"playMedia","mediaType":"video","index":1})")}},
        {"playMedia of an empty list",
         [&] {
             home.imageListArray.clear();
             home.imageListIndex = 0;
             home.videoTimeMs = 1234.9;
             session->sendPlayMediaList(PlayMediaType::image);
         },
         {parse(R"({"type":"playMedia","mediaType":"image","total":0,"index":0,"currentPartition":1,
                    "totalPartition":1,"startTimeMs":1234,"data":{"list":[]}})")}},
        // The items describe only files the board can fetch; total and index are the whole list's.
        {"playMedia skips an entry without a file",
         [&] {
             home.compatCode = 1;
             home.imageListArray = {QStringLiteral("img/1.png"), QStringLiteral("img/2.png"), QStringLiteral("img/3.png")};
             home.imageListIndex = 2;
             home.videoTimeMs = 0;
             session->sendPlayMediaList(PlayMediaType::image);
         },
         {QJsonObject{{"type", "playMedia"}, {"mediaType", "image"}, {"total", 3}, {"index", 2},
                      {"currentPartition", 1}, {"totalPartition", 1}, {"startTimeMs", 0},
                      {"data", QJsonObject{{"list", QJsonArray{imageItem("img/1.png", 1), imageItem("img/3.png", 2)}}}}}}},
        {"playMedia of a video for a board without URL protection",
         [&] {
             home.compatCode = 0;
             home.videoListArray = {QStringLiteral("vid/1.mp4")};
             home.videoListIndex = 0;
             home.videoTimeMs = 61000.5;
             session->sendPlayMediaList(PlayMediaType::video);
         },
         {QJsonObject{{"type", "playMedia"}, {"mediaType", "video"}, {"total", 1}, {"index", 0},
                      {"currentPartition", 1}, {"totalPartition", 1}, {"startTimeMs", 61000},
                      {"data", QJsonObject{{"list", QJsonArray{QJsonObject{{"url", "vid/1.mp4"},
                                                                           {"media", "video"},
                                                                           {"fileName", "talk.mp4"},
                                                                           {"thumbnail", "shot/3.jpg"},
                                                                           {"fileSize", "2.5 MB"}}}}}}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const auto received = receivedAfter(row.call, static_cast<int>(row.expected.size()));
        ASSERT_EQ(received.size(), row.expected.size());
        for (size_t i = 0; i < received.size(); ++i)
            EXPECT_EQ(received[i], row.expected[i]) << compact(received[i]).toStdString() << "\nexpected\n"
                                                    << compact(row.expected[i]).toStdString();
    }
    for (const QSize& size : registry.screenshotSizes())
        EXPECT_EQ(size, QSize(PlayMediaList::kThumbnailSide, PlayMediaList::kThumbnailSide));
}

TEST_F(OutgoingMessagesTest, LongListsLeaveInPartitionsOfAtMost200)
{
    connectSession();
    HomeManger& home = HomeManger::shared();
    home.compatCode = 0;
    struct Row {
        int entries;
        std::vector<int> partitionSizes;
    };
    for (const Row& row : {Row{0, {0}}, Row{200, {200}}, Row{201, {200, 1}}, Row{400, {200, 200}},
                           Row{401, {200, 200, 1}}}) {
        SCOPED_TRACE(row.entries);
        home.videoListArray.clear();
        for (int i = 0; i < row.entries; ++i) {
            const QString url = QStringLiteral("vid/%1-%2.mp4").arg(row.entries).arg(i);
            registry.add(url, video);
            home.videoListArray.append(url);
        }
        home.videoListIndex = row.entries / 2;
        const auto received = receivedAfter([&] { session->sendPlayMediaList(PlayMediaType::video); },
                                            static_cast<int>(row.partitionSizes.size()));
        ASSERT_EQ(received.size(), row.partitionSizes.size());
        int next = 0;
        for (size_t p = 0; p < received.size(); ++p) {
            const QJsonObject& message = received[p];
            EXPECT_EQ(message.value("total").toInteger(), row.entries);
            EXPECT_EQ(message.value("index").toInteger(), row.entries / 2);
            EXPECT_EQ(message.value("currentPartition").toInteger(), static_cast<qint64>(p + 1));
            EXPECT_EQ(message.value("totalPartition").toInteger(), static_cast<qint64>(row.partitionSizes.size()));
            const QJsonArray list = message.value("data").toObject().value("list").toArray();
            ASSERT_EQ(list.size(), row.partitionSizes[p]);
            for (const QJsonValue& item : list)
                EXPECT_EQ(item.toObject().value("url").toString(),
                          QStringLiteral("vid/%1-%2.mp4").arg(row.entries).arg(next++));
        }
        EXPECT_EQ(next, row.entries);
    }
}

TEST_F(OutgoingMessagesTest, TotalAndIndexCountEveryEntryOfTheList)
{
    registry.add(QStringLiteral("a"), image);
    registry.add(QStringLiteral("c"), image);
    const QStringList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    // b and d have no file: they are left out of the items, yet counted, and the index is passed on as it is.
    for (const qint64 current : {0, 1, 2, 3, 9, -1}) {
        const PlayMediaList resolved(list, current, registry);
        EXPECT_EQ(resolved.total(), 4);
        EXPECT_EQ(resolved.index(), current);
        EXPECT_EQ(resolved.partitionCount(), 1);
        std::vector<QString> sent;
        for (const PlayMediaList::Entry& entry : resolved.partition(1))
            sent.push_back(entry.servedURL);
        EXPECT_EQ(sent, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("c")}));
    }
    // Partitions are cut from the whole list: 201 entries of which the 201st has no file make two
    // messages, the second with no item.
    QStringList many;
    for (int i = 0; i < 200; ++i) {
        many << QStringLiteral("m%1").arg(i);
        registry.add(many.back(), image);
    }
    many << QStringLiteral("unregistered");
    const PlayMediaList cut(many, 0, registry);
    EXPECT_EQ(cut.partitionCount(), 2);
    EXPECT_EQ(cut.partition(1).size(), 200u);
    EXPECT_TRUE(cut.partition(2).empty());
}

TEST_F(OutgoingMessagesTest, FileSizesReadAsAFileManagerShowsThem)
{
    const QLocale c = QLocale::c();
    const std::vector<std::pair<qint64, const char*>> rows{
        {0, "0 KB"}, {1, "1 KB"}, {12'345, "12 KB"}, {999'499, "999 KB"}, {1'234'567, "1.2 MB"},
        {12'300'000, "12.3 MB"}, {1'234'567'890, "1.23 GB"}};
    for (const auto& [bytes, text] : rows)
        EXPECT_EQ(PlayMediaList::formatFileSize(bytes, c), QString::fromLatin1(text)) << bytes;
    EXPECT_EQ(PlayMediaList::formatFileSize(1'234'567, QLocale(QLocale::German)), QStringLiteral("1,2 MB"));
}

TEST_F(OutgoingMessagesTest, APasswordNeverReachesTheLog)
{
    connectSession();
    LogCapture capture;
    session->sendConnectPassword(QStringLiteral("86429"));
    ASSERT_TRUE(board.waitForLineCount(1));
    EXPECT_EQ(parse(board.lines().at(0)), parse(R"({"type":"connectPassword","cmd":"request","password":"86429"})"));
    session->waitForPlayMediaTransfers();
    // The send is logged when the write completes, which may be after the board has read the line.
    ASSERT_TRUE(waitUntil([&] { return capture.contains("[SocketManager] send data: type=connectPassword"); }));
    for (const std::string& line : capture.lines())
        EXPECT_EQ(line.find("86429"), std::string::npos) << line;
}

// A switch to another board gives up the connection while the write queue still holds messages for it
// (the home page stops a cast as it switches). They are not written anywhere, and they do not report the
// new attempt as failed: that failure took the switch for failed and left the session connecting.
TEST_F(OutgoingMessagesTest, MessagesForAConnectionGivenUpMeanwhileAreDroppedWithoutAFailure)
{
    connectSession();
    std::atomic<int> failures = 0;
    Observations observations;
    observations.add(QString::fromLatin1(SocketManager::kSocketConnectFailed), [&](const Notification&) { ++failures; },
                     Delivery::PostingThread);
    for (int i = 0; i < 300; ++i)
        session->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("stopCallTcp")}, {QStringLiteral("n"), i}});
    session->disconnect();
    ASSERT_TRUE(board.waitForNoClient());
    const auto written = [&] {
        const QStringList lines = board.lines();
        return std::count_if(lines.begin(), lines.end(), [](const QString& line) {
            return parse(line).value(QStringLiteral("type")).toString() == QLatin1String("stopCallTcp");
        });
    };
    const auto writtenBefore = written();
    // The next connection gets none of them: a message sent on it is written after whatever the queue
    // still held, and a failure would have been posted before it.
    connectSession();
    session->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("testMarker")}});
    ASSERT_TRUE(waitUntil([&] {
        const QStringList lines = board.lines();
        return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return parse(line).value(QStringLiteral("type")).toString() == QLatin1String("testMarker");
        });
    }));
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(written(), writtenBefore);
}

TEST_F(OutgoingMessagesTest, WithoutABoardNothingIsWrittenAndTheFailureIsPosted)
{
    session->advance(ConnectionEvent::autoReconnectBegan);
    session->sendCastRequest(QString(), CastCategory::camera);
    session->sendClientInfo();
    EXPECT_TRUE(waitForNotification(QString::fromLatin1(SocketManager::kSocketConnectFailed)));
    EXPECT_TRUE(notificationNames().contains(QString::fromLatin1(SocketManager::kCloseCastView)));
    EXPECT_FALSE(session->isAutoReconnect());
    EXPECT_TRUE(session->hasSentClientInfo());
    EXPECT_TRUE(board.lines().isEmpty());
}

TEST_F(OutgoingMessagesTest, ADisconnectWithoutNameOrAddressIsNotSent)
{
    connectSession();
    LogCapture capture;
    session->sendDisconnectClient(std::nullopt, QStringLiteral("10.0.0.9"), QStringLiteral("u9"));
    session->sendDisconnectClient(QStringLiteral("Tab"), std::nullopt, QStringLiteral("u9"));
    session->sendDisconnectAll();
    ASSERT_TRUE(board.waitForLineCount(1));
    pump(20);
    ASSERT_EQ(board.lines().size(), 1);
    EXPECT_EQ(parse(board.lines().at(0)), parse(R"({"type":"hostController","cmd":"connection","action":"disconnectAll"})"));
    EXPECT_TRUE(capture.contains("disconnect of a client without name not sent"));
}
