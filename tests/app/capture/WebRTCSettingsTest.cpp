#include "app/capture/WebRTCSettings.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace lc {
namespace {

TEST(WebRTCSettingsTest, OneStunServerOnTheStoredHostOrNone)
{
    struct Row {
        std::optional<QString> stored;
        QStringList urls; // empty: no server at all
    };
    const std::vector<Row> rows = {
        {std::nullopt, {"stun:stun.l.google.com:19302"}},
        {QString("127.0.0.1"), {"stun:127.0.0.1:19302"}},
        {QString(" stun.example.test "), {"stun:stun.example.test:19302"}},
        {QString(""), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored.value_or("(absent)").toStdString());
        UserDefaults::resetShared(true);
        if (row.stored)
            UserDefaults::standard().set(kStunServerHostKey, *row.stored);
        const auto servers = boardIceServers();
        if (row.urls.isEmpty()) {
            EXPECT_TRUE(servers.empty());
        } else {
            ASSERT_EQ(servers.size(), 1u);
            EXPECT_EQ(servers[0].urls, row.urls);
        }
    }
    UserDefaults::resetShared(true);
}

} // namespace
} // namespace lc
