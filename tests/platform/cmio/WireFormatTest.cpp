// The camera socket's encoding of values: every value survives the trip, malformed ones are refused.

#include "platform/cmio/WireFormat.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace lc::cmio;

TEST(WireFormat, PropertyValuesRoundTripExactly)
{
    for (const PropertyValue& value : std::vector<PropertyValue>{PropertyValue{}, std::int64_t{0}, std::int64_t{INT64_MAX},
             std::int64_t{INT64_MIN}, 2.5, std::string("sc=1"), std::string(""), std::string("äöü \"quoted\""),
             MediaTime::make(1, 30), MediaTime::invalid(), MediaTime{-7, 90000, true}}) {
        SCOPED_TRACE(describe(value));
        const QByteArray bytes = QJsonDocument(QJsonObject{{"v", wire::encode(value)}}).toJson();
        const auto decoded = wire::decodePropertyValue(QJsonDocument::fromJson(bytes).object().value("v"));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, value);
    }
}

TEST(WireFormat, MalformedValuesAreRefused)
{
    for (const char* json : {R"({"type":"int","value":12})", R"({"type":"int","value":"12x"})",
             R"({"type":"string","value":5})", R"({"type":"time","value":["1",30]})",
             R"({"type":"time","value":["1",3000000000,true]})", R"({"type":"colour","value":"red"})", R"([])"}) {
        SCOPED_TRACE(json);
        const auto document = QJsonDocument::fromJson(QByteArray("{\"v\":") + json + "}");
        EXPECT_FALSE(wire::decodePropertyValue(document.object().value("v")));
    }
}

TEST(WireFormat, FrameHeadersRoundTripAndRejectNonsense)
{
    const wire::FrameHeader header{42, 8'294'400, 1920, 1080, pixelFormat::bgra, {{0, 7680, 1080}},
        {MediaTime::invalid(), MediaTime::make(123456789, 1'000'000'000), MediaTime::invalid()}};
    QJsonObject message;
    wire::encode(header, &message);
    const auto decoded = wire::decodeFrameHeader(wire::parse(wire::serialize(message)).value());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->block, 42u);
    EXPECT_EQ(decoded->blockSize, 8'294'400u);
    EXPECT_EQ(decoded->width, 1920);
    EXPECT_EQ(decoded->format, pixelFormat::bgra);
    EXPECT_EQ(decoded->planes, header.planes);
    EXPECT_EQ(decoded->timing, header.timing);

    struct Row {
        const char* what;
        const char* key;
        QJsonValue value;
    };
    for (const auto& row : std::vector<Row>{{"negative width", "width", -1}, {"huge height", "height", 100000},
             {"fractional width", "width", 10.5}, {"four planes", "planes", QJsonArray{QJsonArray{"0", 1, 1},
                 QJsonArray{"0", 1, 1}, QJsonArray{"0", 1, 1}, QJsonArray{"0", 1, 1}}},
             {"plane without rows", "planes", QJsonArray{QJsonArray{"0", 7680, 0}}}, {"no timing", "timing", QJsonArray{}},
             {"format beyond 32 bits", "format", "4294967296"}}) {
        SCOPED_TRACE(row.what);
        QJsonObject broken = message;
        broken.insert(row.key, row.value);
        EXPECT_FALSE(wire::decodeFrameHeader(broken));
    }
}

TEST(WireFormat, StatusesAndAddressesRoundTrip)
{
    for (const auto status : {CameraStatus::ok, CameraStatus::badObject, CameraStatus::unknownProperty,
             CameraStatus::noValue, CameraStatus::notSettable, CameraStatus::refused, CameraStatus::notPermitted,
             CameraStatus::notRunning, CameraStatus::unsupported, CameraStatus::timedOut})
        EXPECT_EQ(wire::decodeStatus(wire::encode(status)), status) << describe(status);
    EXPECT_EQ(wire::decodeStatus(QJsonValue("nonsense")), CameraStatus::refused);
    const PropertyAddress address{makeFourCharCode("just"), makeFourCharCode("glob"), 7};
    EXPECT_EQ(wire::decodeAddress(wire::encode(address)), address);
    EXPECT_FALSE(wire::decodeAddress(QJsonArray{"1", "2"}));
    EXPECT_FALSE(wire::decodeAddress(QJsonArray{"1", "2", "4294967296"}));
    EXPECT_FALSE(wire::parse("not json"));
    EXPECT_FALSE(wire::parse("[1,2]"));
}
