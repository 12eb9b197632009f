#include "app/core/ReplyParsers.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace lc;

namespace {

// Texts that no parser may accept, whatever it looks for.
const std::vector<QString> kNotAnObject = {
    "", "   ", "not json", "\"lumacaster2\"", "20002", "true", "null", "[]",
    R"([{"type":"lumacaster2","name":"Board"}])", R"({"type":"lumacaster2","name":"Board")",
    R"({"type":"lumacaster2","name":"Board"} trailing)", QString(QChar(0)), "{\"type\":\"lumacaster2\",\"name\":\"\\ud800\"",
};

} // namespace

TEST(ReplyParsers, DiscoveryDeviceName)
{
    struct Case {
        const char* json;
        QString name;
        std::optional<QString> uid;
    };
    const std::vector<Case> cases = {
        {R"({"type":"lumacaster2","name":"Board 1"})", "Board 1", std::nullopt},
        {R"({"type":"lumacaster2","name":"Board 1","uid":"abc123"})", "Board 1", QString("abc123")},
        {R"({"type":"lumacaster2","name":"Board 1","uid":42})", "Board 1", std::nullopt},
        {R"({"type":"lumacaster2","name":"","uid":"abc123"})", "", QString("abc123")},
        {R"({"type":"Lumacaster2","name":"Board 1","uid":"abc123"})", "", std::nullopt},
        {R"({"type":"lumacaster2","uid":"abc123"})", "", std::nullopt},
        {R"({"type":"lumacaster2","name":7,"uid":"abc123"})", "", std::nullopt},
        {R"({"type":["lumacaster2"],"name":"Board 1"})", "", std::nullopt},
        {R"({"name":"Board 1","uid":"abc123"})", "", std::nullopt},
        {R"({"type":"lumacaster2","name":"Tafel \u00fc","extra":{"a":1}})", "Tafel ü", std::nullopt},
    };
    for (const Case& c : cases) {
        const DiscoveryDeviceName result = getDiscoveryDeviceName(QString::fromUtf8(c.json));
        EXPECT_EQ(result.name, c.name) << c.json;
        EXPECT_EQ(result.uid, c.uid) << c.json;
    }
    for (const QString& text : kNotAnObject) {
        const DiscoveryDeviceName result = getDiscoveryDeviceName(text);
        EXPECT_TRUE(result.name.isEmpty()) << text.toStdString();
        EXPECT_FALSE(result.uid.has_value()) << text.toStdString();
    }
}

TEST(ReplyParsers, HostInfo)
{
    const auto info = parseHostInfo(R"({"hostName":"Board 1","hostIp":"192.168.1.100"})");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->displayName, "Board 1 (M2235876L)");
    EXPECT_EQ(info->address, "192.168.1.100");
    EXPECT_FALSE(info->uid.has_value());

    const auto withUid = parseHostInfo(R"({"hostName":"B","hostIp":"10.0.0.5","uid":"u-1","type":"x"})");
    ASSERT_TRUE(withUid.has_value());
    EXPECT_EQ(withUid->displayName, "B (A7772165Q)");
    EXPECT_EQ(withUid->uid, QString("u-1"));

    for (const char* json : {R"({"hostName":"Board 1","hostIp":"192.168.1"})",
                             R"({"hostName":"","hostIp":"192.168.1.100"})",
                             R"({"hostName":"Board 1"})",
                             R"({"hostIp":"192.168.1.100"})",
                             R"({"hostName":"Board 1","hostIp":3232235876})",
                             R"({"hostName":null,"hostIp":"192.168.1.100"})",
                             R"({"hostName":"Board 1","hostIp":"300.1.1.1"})"})
        EXPECT_FALSE(parseHostInfo(json).has_value()) << json;
    for (const QString& text : kNotAnObject)
        EXPECT_FALSE(parseHostInfo(text).has_value()) << text.toStdString();
}

TEST(ReplyParsers, BothDiscoveryFormsInOneDatagram)
{
    const QString text = R"({"type":"lumacaster2","name":"Self","hostName":"Stated","hostIp":"10.0.0.5","uid":"u"})";
    EXPECT_EQ(getDiscoveryDeviceName(text).name, "Self");
    ASSERT_TRUE(parseHostInfo(text).has_value());
    EXPECT_EQ(parseHostInfo(text)->address, "10.0.0.5");
}

TEST(ReplyParsers, NetworkTestReplies)
{
    struct Case {
        const char* json;
        QString action;
        QString portAction;
        int port;
    };
    const std::vector<Case> cases = {
        {R"({"type":"lumacaster2_network_test","action":"ready","port":20002})", "ready", "ready", 20002},
        {R"({"type":"lumacaster2_network_test","action":"inuse"})", "inuse", "", -1},
        {R"({"type":"lumacaster2_network_test","action":"ack","port":6789})", "ack", "ack", 6789},
        {R"({"type":"lumacaster2_network_test","action":"ready","port":"20002"})", "ready", "", -1},
        {R"({"type":"lumacaster2_network_test","action":"ready","port":20002.5})", "ready", "", -1},
        {R"({"type":"lumacaster2_network_test","action":"ready","port":true})", "ready", "", -1},
        {R"({"type":"lumacaster2_network_test","action":"ready","port":1e30})", "ready", "", -1},
        {R"({"type":"lumacaster2_network_test","action":1,"port":20002})", "", "", -1},
        {R"({"type":"lumacaster2","action":"ready","port":20002})", "", "", -1},
        {R"({"type":"LUMACASTER2_NETWORK_TEST","action":"ready","port":20002})", "", "", -1},
        {R"({"action":"ready","port":20002})", "", "", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getNetworkTestResult(c.json), c.action) << c.json;
        const NetworkTestPort port = getNetworkTestPort(c.json);
        EXPECT_EQ(port.action, c.portAction) << c.json;
        EXPECT_EQ(port.port, c.port) << c.json;
    }
    for (const QString& text : kNotAnObject) {
        EXPECT_EQ(getNetworkTestResult(text), QString()) << text.toStdString();
        EXPECT_EQ(getNetworkTestPort(text).port, -1) << text.toStdString();
    }
}

TEST(ReplyParsers, OnlyAMatchedNetworkTestReplyIsLogged)
{
    test::LogCapture capture;
    getNetworkTestResult(R"({"type":"lumacaster2","action":"ready"})");
    getNetworkTestResult("garbage");
    EXPECT_TRUE(capture.lines().empty());
    getNetworkTestResult(R"({"type":"lumacaster2_network_test","action":"ready"})");
    EXPECT_TRUE(capture.contains("network test action = ready"));
}

TEST(ReplyParsers, DatagramBytesMustBeUtf8)
{
    EXPECT_EQ(replyText(R"({"type":"lumacaster2","name":"Board"})"), R"({"type":"lumacaster2","name":"Board"})");
    EXPECT_EQ(replyText(QByteArray("Tafel \xc3\xbc")), QString::fromUtf8("Tafel ü"));
    for (const QByteArray& bytes : {QByteArray("{\"name\":\"\xff\"}"), QByteArray("\xc3"), QByteArray("\xed\xa0\x80"),
                                    QByteArray("\xc0\xaf")})
        EXPECT_EQ(replyText(bytes), QString()) << bytes.toHex().constData();
    EXPECT_EQ(replyText({}), QString());
    // Invalid bytes lead to the empty text, which every parser rejects.
    EXPECT_TRUE(getDiscoveryDeviceName(replyText("{\"type\":\"lumacaster2\",\"name\":\"\xff\"}")).name.isEmpty());
}
