#include "app/core/UpdateDecision.h"
#include "app/core/VersionCode.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace lc;

namespace {

std::optional<QJsonValue> json(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    EXPECT_TRUE(document.isArray()) << text;
    return document.array().first();
}

VersionCode own(const char* version)
{
    const std::optional<VersionCode> code = VersionCode::fromVersion(QString::fromLatin1(version));
    EXPECT_TRUE(code.has_value()) << version;
    return code.value_or(VersionCode());
}

} // namespace

TEST(VersionCode, WireTextIsTheFormTheServiceExpects)
{
    struct Case {
        const char* version;
        std::optional<QString> code;
    };
    const Case cases[] = {
        {"1.2.3", "1020300"},   {"2.10.5", "2100500"}, {"1.0", "10000"},    {"12.3.4", "2030400"},
        {"1.0.25", "1002500"},  {"3", "300"},          {"1a", "1a00"},      {"1..2", "10200"},
        {"10.0.0", "0000000"},  {"2.0.0", "2000000"},  {"", std::nullopt}, {"...", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(VersionCode::wireText(QString::fromLatin1(c.version)), c.code);
    }
}

TEST(VersionCode, OfferedCodesCompareComponentByComponent)
{
    struct Case {
        const char* own;
        const char* offered;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.3", "1020300", false},  // the same build
        {"1.2.3", "1020400", true},
        {"1.2.3", "+1020400", true},
        {"1.2.3", "1020301", true},   // a later build of the same version
        {"1.2.3", "1020299", false},  // 1.2.2, build 99
        {"9.9.9", "10000000", true},  // a two-digit major, sent whole (even length)
        {"10.0.0", "9090900", false}, // a plain integer comparison would offer 9.9.9 here
        {"12.3.4", "2040000", false}, // 2.4.0 is older than 12.3.4
        {"2.3.4", "2040000", true},
        {"1.0", "1000100", true},     // 1.0.1
        {"2.0", "1000100", false},
        {"1.2.3", "-1020400", false},
        {"1.2.3", "10203OO", false},
        {"1.2.3", "", false},
        {"1.2.3", "1.2.4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.own) + " vs " + c.offered);
        const std::optional<VersionCode> offered = VersionCode::fromCode(QString::fromLatin1(c.offered));
        EXPECT_EQ(offered.has_value() && own(c.own) < *offered, c.newer);
    }
    // A version with a component that is not a number has no code: nothing is ever newer than it.
    EXPECT_FALSE(VersionCode::fromVersion(QStringLiteral("1a")).has_value());
}

TEST(UpdateDecision, AnOfferIsTakenOnlyInTheServicesForm)
{
    const char* offer = "{'ResultCode':9906,'getUpdateList':{'versionCode':'2010000','downloadLink':'https://x/l.deb','versionName':'2.1.0'}}";
    struct Case {
        const char* name;
        std::optional<QJsonValue> answer;
        bool taken;
    };
    auto quoted = [](const char* text) {
        return json(QString::fromLatin1(text).replace(QLatin1Char('\''), QLatin1Char('"')).toLatin1().constData());
    };
    const Case cases[] = {
        {"an offer", quoted(offer), true},
        {"the request failed", std::nullopt, false},
        {"not an object", quoted("[1]"), false},
        {"a bare number", quoted("9906"), false},
        {"another result code", quoted("{'ResultCode':9907,'getUpdateList':{'versionCode':'2010000','downloadLink':'l','versionName':'n'}}"), false},
        {"result code as text", quoted("{'ResultCode':'9906','getUpdateList':{'versionCode':'2010000','downloadLink':'l','versionName':'n'}}"), false},
        {"result code not whole", quoted("{'ResultCode':9906.5,'getUpdateList':{'versionCode':'2010000','downloadLink':'l','versionName':'n'}}"), false},
        {"list as an array", quoted("{'ResultCode':9906,'getUpdateList':[{'versionCode':'2010000','downloadLink':'l','versionName':'n'}]}"), false},
        {"code as a number", quoted("{'ResultCode':9906,'getUpdateList':{'versionCode':2010000,'downloadLink':'l','versionName':'n'}}"), false},
        {"no link", quoted("{'ResultCode':9906,'getUpdateList':{'versionCode':'2010000','versionName':'n'}}"), false},
        {"no name", quoted("{'ResultCode':9906,'getUpdateList':{'versionCode':'2010000','downloadLink':'l'}}"), false},
        {"the same version", quoted("{'ResultCode':9906,'getUpdateList':{'versionCode':'2000000','downloadLink':'l','versionName':'n'}}"), false},
        {"an older version", quoted("{'ResultCode':9906,'getUpdateList':{'versionCode':'1090900','downloadLink':'l','versionName':'n'}}"), false},
        {"not digits", quoted("{'ResultCode':9906,'getUpdateList':{'versionCode':'2.1.0','downloadLink':'l','versionName':'n'}}"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UpdateOffer> taken = takeUpdateOffer(c.answer, own("2.0.0"));
        EXPECT_EQ(taken.has_value(), c.taken);
    }
    EXPECT_EQ(takeUpdateOffer(quoted(offer), own("2.0.0")),
              (UpdateOffer{QStringLiteral("https://x/l.deb"), QStringLiteral("2.1.0"), 2010000}));
}

TEST(UpdateDecision, ManualAndAutomaticChecksEndAsThePartsSay)
{
    struct Case {
        const char* name;
        bool manual;
        const char* versionName;
        qint64 newVersion;
        qint64 skipVersion;
        UpdateOutcome outcome;
    };
    const Case cases[] = {
        {"manual, found", true, "2.1.0", 2010000, 0, UpdateOutcome::offer},
        {"manual, found, skipped", true, "2.1.0", 2010000, 2010000, UpdateOutcome::offer},
        {"manual, nothing", true, "", 0, 0, UpdateOutcome::noUpdateAlert},
        {"manual, nothing, skipped", true, "", 0, 2010000, UpdateOutcome::noUpdateAlert},
        {"automatic, found", false, "2.1.0", 2010000, 0, UpdateOutcome::offer},
        {"automatic, found, skipped", false, "2.1.0", 2010000, 2010000, UpdateOutcome::nothing},
        {"automatic, found above the skipped", false, "2.2.0", 2020000, 2010000, UpdateOutcome::offer},
        {"automatic, found below the skipped", false, "2.1.0", 2010000, 2020000, UpdateOutcome::nothing},
        {"automatic, two-digit major above a skipped 9.9.9", false, "10.0.0", 10000000, 9090900, UpdateOutcome::offer},
        {"automatic, nothing", false, "", 0, 0, UpdateOutcome::nothing},
        {"automatic, nothing, skipped", false, "", 0, 2010000, UpdateOutcome::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(updateDecision(c.manual, QString::fromLatin1(c.versionName), c.newVersion, c.skipVersion), c.outcome);
    }
}

TEST(UpdateDecision, MatchCodes)
{
    struct Case {
        qint64 code;
        MatchCodeVerdict verdict;
    };
    const Case cases[] = {
        {9, MatchCodeVerdict::compatible},     {10, MatchCodeVerdict::clientNeedUpdate},
        {99, MatchCodeVerdict::clientNeedUpdate}, {8, MatchCodeVerdict::hostNeedUpdate},
        {0, MatchCodeVerdict::hostNeedUpdate}, {-1, MatchCodeVerdict::hostNeedUpdate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(matchCodeVerdict(c.code), c.verdict);
    }
}
