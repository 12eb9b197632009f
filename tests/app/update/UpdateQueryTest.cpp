#include "UpdateFixture.h"

#include "app/core/AppNotifications.h"
#include "platform/foundation/NotificationCenter.h"

using namespace lc;
using lc::test::LocalHttpService;
using lc::test::MarketAnswer;

namespace {

class UpdateQueryTest : public test::UpdateFixture {};

} // namespace

TEST_F(UpdateQueryTest, AsksTheWorldwideThenTheSecondMarketWithTheServicesHeaders)
{
    answer(MarketAnswer::none(), MarketAnswer::none());
    runCheck(false);

    const std::vector<LocalHttpService::Request> requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target,
              std::string("/tvservice_api/api/response.php?packageName=com.vexa.Lumacaster2&versionCode=") + kOwnCode);
    EXPECT_EQ(requests[1].target,
              std::string("/tvservice_api/api/response.php?packageName=com.vexa.Lumacaster2.cn&versionCode=") + kOwnCode);
    for (const LocalHttpService::Request& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Action"), "CheckAndroidVerInfo");
        EXPECT_EQ(request.header("APIVersion"), "1.0");
        EXPECT_EQ(request.header("Language"), "zh_cn");
        EXPECT_EQ(request.header("Encoding-Type"), "gzip");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Connection"), "keep-Alive");
    }
}

TEST_F(UpdateQueryTest, ManualAndAutomaticChecksFoundOrNotAndSkipped)
{
    const std::string link = service.address().toStdString() + "/files/";
    const MarketAnswer ww = MarketAnswer::offer("2010000", link + "ww.deb", "2.1.0");
    const MarketAnswer cn = MarketAnswer::offer("2010000", link + "cn.deb", "2.1.0-cn");
    const MarketAnswer failed{500, "success"};
    const MarketAnswer notJson{200, "<html>"};
    struct Case {
        const char* name;
        bool manual;
        MarketAnswer worldwide;
        MarketAnswer secondMarket;
        qint64 skipVersion;
        QStringList events;
        const char* wwUrl;
        const char* cnUrl;
        const char* versionName;
    };
    const QString noUpdate = QStringLiteral("no update");
    const std::vector<Case> cases = {
        {"manual, worldwide offer", true, ww, MarketAnswer::none(), 0, {"offer manual"}, "ww.deb", "", "2.1.0"},
        {"manual, both offer", true, ww, cn, 0, {"offer manual"}, "ww.deb", "cn.deb", "2.1.0-cn"},
        {"manual, second market only", true, MarketAnswer::none(), cn, 0, {"offer manual"}, "", "cn.deb", "2.1.0-cn"},
        {"manual, skipped version still offered", true, ww, MarketAnswer::none(), 2010000, {"offer manual"}, "ww.deb", "", "2.1.0"},
        {"manual, nothing", true, MarketAnswer::none(), MarketAnswer::none(), 0, {noUpdate}, "", "", ""},
        {"manual, both fail", true, failed, notJson, 0, {noUpdate}, "", "", ""},
        {"automatic, offer", false, ww, MarketAnswer::none(), 0, {"offer automatic"}, "ww.deb", "", "2.1.0"},
        {"automatic, skipped", false, ww, MarketAnswer::none(), 2010000, {}, "ww.deb", "", "2.1.0"},
        {"automatic, above the skipped", false, ww, MarketAnswer::none(), 2000500, {"offer automatic"}, "ww.deb", "", "2.1.0"},
        {"automatic, nothing", false, MarketAnswer::none(), MarketAnswer::none(), 0, {}, "", "", ""},
        {"automatic, worldwide fails", false, failed, cn, 0, {"offer automatic"}, "", "cn.deb", "2.1.0-cn"},
        {"automatic, the same version", false, MarketAnswer::offer(kOwnCode, link + "ww.deb", "2.0.0"),
         MarketAnswer::none(), 0, {}, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        HomeManger& home = HomeManger::shared();
        home.newWWVersionUrl = QStringLiteral("stale");
        home.newCNVersionUrl = QStringLiteral("stale");
        home.newVersionName = QStringLiteral("stale");
        home.storage().set(QString::fromLatin1(settings::kSkipVersion), c.skipVersion);
        int closed = 0;
        Observations observations;
        observations.add(notifications::kCloseAlertview, [&closed](const Notification&) { ++closed; });
        answer(c.worldwide, c.secondMarket);

        runCheck(c.manual);

        EXPECT_EQ(events, c.events);
        EXPECT_EQ(closed, c.manual ? 1 : 0);
        const QString files = QString::fromStdString(link);
        EXPECT_EQ(home.newWWVersionUrl, *c.wwUrl ? files + c.wwUrl : QString());
        EXPECT_EQ(home.newCNVersionUrl, *c.cnUrl ? files + c.cnUrl : QString());
        EXPECT_EQ(home.newVersionName, QString::fromLatin1(c.versionName));
        if (*c.versionName) {
            EXPECT_EQ(home.newVersion, 2010000);
        }
    }
}

TEST_F(UpdateQueryTest, ATwoDigitMajorVersionIsNewer)
{
    HomeManger& home = HomeManger::shared();
    home.bundleVersion = QStringLiteral("9.9.9");
    answer(MarketAnswer::offer("10000000", "https://example.invalid/a.deb", "10.0.0"), MarketAnswer::none());
    runCheck(false);
    EXPECT_EQ(events, QStringList{"offer automatic"});
    EXPECT_EQ(home.newVersionName, "10.0.0");

    // And the other way round: 9.9.9 is no update for 10.0.0.
    events.clear();
    home.bundleVersion = QStringLiteral("10.0.0");
    answer(MarketAnswer::offer("9090900", "https://example.invalid/a.deb", "9.9.9"), MarketAnswer::none());
    runCheck(true);
    EXPECT_EQ(events, QStringList{"no update"});
    EXPECT_EQ(service.requests().back().target,
              "/tvservice_api/api/response.php?packageName=com.vexa.Lumacaster2.cn&versionCode=0000000");
}

TEST_F(UpdateQueryTest, NothingIsContactedWithoutAnUpdateService)
{
    const std::vector<QString> addresses = {QString(), QStringLiteral("   "), QStringLiteral("file:///etc"),
                                            QStringLiteral("ftp://127.0.0.1/")};
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        HomeManger& home = HomeManger::shared();
        home.storage().set(QString::fromLatin1(settings::kUpdateServiceURL), address);
        test::LogCapture log;
        home.checkOTA(true);
        EXPECT_TRUE(home.OTARequest.isNull());
        EXPECT_TRUE(log.contains("no update service is configured"));
    }
    test::pump(0);
    EXPECT_EQ(service.requests().size(), 0u);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(UpdateQueryTest, ANewCheckDropsTheQueryOfTheOldOne)
{
    answer(MarketAnswer::offer("2010000", "https://example.invalid/a.deb", "2.1.0"), MarketAnswer::none(), true);
    HomeManger& home = HomeManger::shared();
    home.checkOTA(true);
    ASSERT_TRUE(test::waitUntil([this] { return gate.waiting() == 1; }));
    // The first check's worldwide query is still out when the automatic check starts.
    runCheck(false);
    gate.open();
    ASSERT_TRUE(test::waitUntil([this] { return service.count("GET") == 3; }));
    test::pump(50);
    // Only the second check ended; the dropped one neither went on to its second market nor decided.
    EXPECT_EQ(events, QStringList{"offer automatic"});
    EXPECT_EQ(service.count("GET"), 3);
}

TEST_F(UpdateQueryTest, TheBoardsMatchCodeDisconnectsAndSaysWhoNeedsAnUpdate)
{
    struct Case {
        qint64 code;
        QStringList events;
    };
    const Case cases[] = {
        {9, {}},
        {10, {"disconnect", "client needs update"}},
        {8, {"disconnect", "board needs update"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        events.clear();
        HomeManger::shared().checkMatchCode(c.code);
        if (c.events.isEmpty())
            test::pump(0);
        else
            ASSERT_TRUE(test::waitUntil([this, &c] { return events.size() == c.events.size(); }));
        EXPECT_EQ(events, c.events);
    }
}
