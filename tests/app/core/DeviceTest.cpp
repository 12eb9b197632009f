#include "app/core/Device.h"

#include "app/core/HomeManger.h"

#include "JsonTestUtil.h"

#include <gtest/gtest.h>

using namespace lc;

namespace {

using test::jsonValue;

constexpr const char* kMinimal = R"("status": 6, "annotation": false, "touch": false, "visible": true)";

std::string withMinimal(const char* extra)
{
    return std::string("{") + kMinimal + (extra[0] ? ", " : "") + extra + "}";
}

} // namespace

TEST(DeviceTest, DecodesEachElementByTheStrictRules)
{
    struct Case {
        std::string json;
        bool decodes;
        std::function<void(const Device&)> check;
    };
    const Case cases[] = {
        // The minimal record: every optional field absent.
        {withMinimal(""), true, [](const Device& d) {
             EXPECT_FALSE(d.name || d.ip || d.uid || d.previewURL || d.category || d.isRemoteUser || d.display);
             EXPECT_EQ(d.status, MainControlStatus::connected);
             EXPECT_FALSE(d.annotation);
             EXPECT_FALSE(d.touch);
             EXPECT_TRUE(d.visible);
         }},
        // Every field present.
        {R"({"name": "Ann", "ip": "10.0.0.7", "uid": "u-7", "status": 7, "annotation": true, "touch": true,
             "visible": false, "previewURL": "http://10.0.0.7/p.jpg", "category": "screen",
             "isRemoteUser": true, "display": 2})",
         true, [](const Device& d) {
             EXPECT_EQ(d.name, QString("Ann"));
             EXPECT_EQ(d.ip, QString("10.0.0.7"));
             EXPECT_EQ(d.uid, QString("u-7"));
             EXPECT_EQ(d.status, MainControlStatus::webcasting);
             EXPECT_TRUE(d.annotation);
             EXPECT_TRUE(d.touch);
             EXPECT_FALSE(d.visible);
             EXPECT_EQ(d.previewURL, QString("http://10.0.0.7/p.jpg"));
             EXPECT_EQ(d.category, QString("screen"));
             EXPECT_EQ(d.isRemoteUser, std::optional(true));
             EXPECT_EQ(d.display, std::optional<qint64>(2));
         }},
        // Null is absent for the optional keys; empty texts stay present.
        {withMinimal(R"("name": null, "ip": null, "uid": null, "previewURL": null, "category": null,
                       "isRemoteUser": null, "display": null)"),
         true, [](const Device& d) { EXPECT_FALSE(d.name || d.ip || d.uid || d.isRemoteUser || d.display); }},
        {withMinimal(R"("name": "")"), true, [](const Device& d) { EXPECT_EQ(d.name, QString("")); }},
        // Unknown keys, including ones differing only in case, are ignored.
        {withMinimal(R"("Name": "x", "extra": [1, 2], "annotatint": true)"), true,
         [](const Device& d) { EXPECT_FALSE(d.name); }},
        {withMinimal(R"("display": 0)"), true, [](const Device& d) { EXPECT_EQ(d.display, std::optional<qint64>(0)); }},
        {withMinimal(R"("display": -3)"), true, [](const Device& d) { EXPECT_EQ(d.display, std::optional<qint64>(-3)); }},
        {R"({"status": 0, "annotation": false, "touch": false, "visible": true})", true,
         [](const Device& d) { EXPECT_EQ(d.status, MainControlStatus::mirrorUp); }},
        // Required keys missing or null.
        {R"({"annotation": false, "touch": false, "visible": true})", false, {}},
        {R"({"status": null, "annotation": false, "touch": false, "visible": true})", false, {}},
        {R"({"status": 6, "touch": false, "visible": true})", false, {}},
        {R"({"status": 6, "annotation": false, "visible": true})", false, {}},
        {R"({"status": 6, "annotation": false, "touch": false})", false, {}},
        {R"({"status": 6, "annotation": false, "touch": false, "visible": null})", false, {}},
        // Status outside the vocabulary, or not an integer.
        {R"({"status": 8, "annotation": false, "touch": false, "visible": true})", false, {}},
        {R"({"status": -1, "annotation": false, "touch": false, "visible": true})", false, {}},
        {R"({"status": 6.5, "annotation": false, "touch": false, "visible": true})", false, {}},
        {R"({"status": "6", "annotation": false, "touch": false, "visible": true})", false, {}},
        // Wrong JSON types are never converted.
        {R"({"status": 6, "annotation": 0, "touch": false, "visible": true})", false, {}},
        {R"({"status": 6, "annotation": false, "touch": "false", "visible": true})", false, {}},
        {R"({"status": 6, "annotation": false, "touch": false, "visible": 1})", false, {}},
        {withMinimal(R"("name": 5)"), false, {}},
        {withMinimal(R"("ip": ["10.0.0.1"])"), false, {}},
        {withMinimal(R"("uid": {"id": 1})"), false, {}},
        {withMinimal(R"("previewURL": true)"), false, {}},
        {withMinimal(R"("category": 2)"), false, {}},
        {withMinimal(R"("isRemoteUser": "true")"), false, {}},
        {withMinimal(R"("isRemoteUser": 1)"), false, {}},
        {withMinimal(R"("display": "1")"), false, {}},
        {withMinimal(R"("display": 1.5)"), false, {}},
        {withMinimal(R"("display": 1e300)"), false, {}},
        // Not an object.
        {"[]", false, {}},
        {"\"device\"", false, {}},
        {"null", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        QString error;
        const auto device = Device::decode(jsonValue(c.json.c_str()), &error);
        ASSERT_EQ(device.has_value(), c.decodes) << error.toStdString();
        if (device)
            c.check(*device);
        else
            EXPECT_FALSE(error.isEmpty());
    }
}

TEST(DeviceTest, MissingAndNullDisplayGiveTheSameRecord)
{
    const auto missing = Device::decode(jsonValue(withMinimal("").c_str()));
    const auto null = Device::decode(jsonValue(withMinimal(R"("display": null)").c_str()));
    ASSERT_TRUE(missing && null);
    EXPECT_EQ(*missing, *null);
}

TEST(DeviceTest, OneBadRecordFailsTheWholeListAndTheStoredListStays)
{
    HomeManger::resetShared();
    QList<Device>& stored = HomeManger::shared().deviceListArray;
    ASSERT_TRUE(replaceWithDecodedList(stored, jsonValue(R"([
        {"name": "a", "status": 6, "annotation": false, "touch": false, "visible": true},
        {"name": "b", "status": 0, "annotation": true, "touch": false, "visible": true},
        {"name": "c", "status": 2, "annotation": false, "touch": true, "visible": false}])"), nullptr));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.at(0).name, QString("a"));
    EXPECT_EQ(stored.at(1).status, MainControlStatus::mirrorUp);
    EXPECT_EQ(stored.at(2).status, MainControlStatus::airplay);

    test::expectListsFailAndKeep(stored,
        {
            R"([{"name": "x", "status": 6, "annotation": false, "touch": false, "visible": true},
                {"name": "y", "status": 8, "annotation": false, "touch": false, "visible": true}])",
            R"([{"name": "x", "status": 6, "annotation": false, "touch": false, "visible": true}, 3])",
            R"([{"name": "x", "status": 6, "annotation": false, "touch": false}])",
            R"({"name": "x", "status": 6, "annotation": false, "touch": false, "visible": true})",
            "null",
        },
        [](const Device& a, const Device& b) { return a == b; });

    ASSERT_TRUE(replaceWithDecodedList(stored, jsonValue("[]"), nullptr));
    EXPECT_TRUE(stored.isEmpty());
    HomeManger::resetShared();
}

TEST(DeviceTest, StatusVocabularyAndTabs)
{
    for (qint64 raw = 0; raw <= 7; ++raw) {
        const auto status = mainControlStatusFromRaw(raw);
        ASSERT_TRUE(status) << raw;
        EXPECT_EQ(rawValue(*status), raw);
        EXPECT_FALSE(groupIconName(*status).isEmpty());
    }
    for (qint64 raw : {-1LL, 8LL, 100LL})
        EXPECT_FALSE(mainControlStatusFromRaw(raw)) << raw;

    EXPECT_EQ(tabForStatus(MainControlStatus::mirrorDown), MainControlTab::mirrorDown);
    EXPECT_EQ(tabForStatus(MainControlStatus::connected), MainControlTab::connected);
    for (MainControlStatus casting : kMirrorUpGroupOrder) {
        EXPECT_EQ(tabForStatus(casting), MainControlTab::mirrorUp);
        EXPECT_TRUE(isCastingStatus(casting));
    }
    EXPECT_FALSE(isCastingStatus(MainControlStatus::mirrorDown));
    EXPECT_FALSE(isCastingStatus(MainControlStatus::connected));
    EXPECT_EQ(kMirrorUpGroupOrder.back(), MainControlStatus::webcasting);
    EXPECT_EQ(groupIconName(MainControlStatus::miracast), "list_admin_miracast");
}

TEST(DeviceTest, OwnRecordIsFoundByUidFirstThenByAddress)
{
    auto device = [](std::optional<QString> uid, std::optional<QString> ip) {
        Device d;
        d.uid = std::move(uid);
        d.ip = std::move(ip);
        return d;
    };
    const QString session = "20250902-101500123";
    const QString clientIP = "10.0.0.5";
    struct Case {
        Device device;
        bool own;
    };
    const Case cases[] = {
        {device(session, QString("10.0.0.99")), true},
        {device(session, std::nullopt), true},
        {device(QString("other"), clientIP), false},
        {device(std::nullopt, clientIP), true},
        {device(std::nullopt, QString("10.0.0.6")), false},
        {device(std::nullopt, std::nullopt), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOwnDevice(c.device, session, clientIP), c.own)
            << c.device.uid.value_or("-").toStdString() << " " << c.device.ip.value_or("-").toStdString();
}
