#include "app/core/ConnectivityProbe.h"

#include "FreshProfile.h"
#include "LocalHttpService.h"
#include "TestUtil.h"


#include <gtest/gtest.h>

using namespace lc;
using lc::test::LocalHttpService;

namespace {

// Runs the probe against `address`; true for online.
bool probe(const QString& address)
{
    std::optional<bool> online;
    ConnectivityProbe::checkInternetConnection(address, [&online] { online = true; }, [&online] { online = false; });
    EXPECT_TRUE(test::waitUntil([&online] { return online.has_value(); }, 30000));
    return online.value_or(false);
}

} // namespace

TEST(ConnectivityProbe, OnlineOnlyForA2xxPageThatSaysSuccess)
{
    LocalHttpService page;
    ASSERT_TRUE(page.start());
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool online;
    };
    const Case cases[] = {
        {"the page", 200, "Success", true},
        {"capitals and white space", 200, " \n\tSUCCESS\r\n", true},
        {"inside a longer word", 200, "unsuccessful", true},
        {"a captive portal", 200, "<html>Please log in</html>", false},
        {"no content", 204, "", false},
        {"server error", 500, "success", false},
        {"redirect page", 302, "success", false},
        {"not UTF-8", 200, "success\xff\xfe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.route("GET", "/check", LocalHttpService::Answer{c.status, c.body, "text/html"});
        EXPECT_EQ(probe(page.address() + "/check"), c.online);
    }
    // Each probe asks the page itself, never a cache.
    for (const LocalHttpService::Request& request : page.requests())
        EXPECT_EQ(request.header("Cache-Control"), "no-cache");
    EXPECT_EQ(page.count("GET"), static_cast<int>(std::size(cases)));
}

TEST(ConnectivityProbe, OfflineWithoutAnAddressOrAnAnswer)
{
    EXPECT_FALSE(probe(QStringLiteral("http://127.0.0.1:%1/check").arg(LocalHttpService::unusedPort())));
    EXPECT_FALSE(probe(QString()));
    EXPECT_FALSE(probe(QStringLiteral("file:///etc/hostname")));

    // The address is a setting: unset, the probe goes nowhere.
    test::FreshProfile profile;
    std::optional<bool> online;
    ConnectivityProbe::checkInternetConnection([&online] { online = true; }, [&online] { online = false; });
    EXPECT_TRUE(test::waitUntil([&online] { return online.has_value(); }));
    EXPECT_EQ(online, false);
}

TEST(ConnectivityProbe, TheSettingNamesThePage)
{
    LocalHttpService page;
    ASSERT_TRUE(page.start());
    page.route("GET", "/hotspot", LocalHttpService::Answer{200, "success", "text/plain"});
    test::FreshProfile profile;
    HomeManger::shared().storage().set(ConnectivityProbe::kAddressKey, page.address() + "/hotspot");
    std::optional<bool> online;
    ConnectivityProbe::checkInternetConnection([&online] { online = true; }, [&online] { online = false; });
    EXPECT_TRUE(test::waitUntil([&online] { return online.has_value(); }, 30000));
    EXPECT_EQ(online, true);
    EXPECT_EQ(page.count("GET"), 1);
}
