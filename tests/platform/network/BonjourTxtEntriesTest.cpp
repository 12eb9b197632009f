// How the TXT strings of a resolved instance become key/value entries. The rows with bytes other than
// printable text are inputs the fuzz target fuzz_BonjourTxt read wrongly once.

#include "platform/network/AvahiBonjourBrowser.h"

#include <avahi-common/strlst.h>

#include <gtest/gtest.h>

using namespace lc;

namespace {

std::vector<BonjourTxtEntry> entriesOf(const std::vector<QByteArray>& strings)
{
    AvahiStringList* list = nullptr;
    for (const QByteArray& string : strings)
        list = avahi_string_list_add_arbitrary(list, reinterpret_cast<const uint8_t*>(string.constData()),
                                               static_cast<size_t>(string.size()));
    list = avahi_string_list_reverse(list);
    std::vector<BonjourTxtEntry> entries = AvahiBonjourBrowser::txtEntries(list);
    avahi_string_list_free(list);
    return entries;
}

QByteArray bytes(const char* data, qsizetype size)
{
    return QByteArray(data, size);
}

} // namespace

TEST(BonjourTxtEntries, SplitsEachStringAtItsFirstEqualsSign)
{
    struct Row {
        const char* name;
        QByteArray string;
        QByteArray key;
        std::optional<QByteArray> value;
    };
    const std::vector<Row> rows = {
        {"pair", "uid=abc123", "uid", QByteArray("abc123")},
        {"empty value", "uid=", "uid", QByteArray("")},
        {"key alone", "flag", "flag", std::nullopt},
        {"equals in the value", "url=a=b", "url", QByteArray("a=b")},
        {"empty key", "=x", "", QByteArray("x")},
        {"empty string", "", "", std::nullopt},
        // A NUL byte belongs to the key: "uid\0x" is not "uid".
        {"NUL in the key", bytes("uid\0x=abc", 9), bytes("uid\0x", 5), QByteArray("abc")},
        {"NUL in the value", bytes("uid=a\0b", 7), "uid", bytes("a\0b", 3)},
        {"high bytes", "\xff\xfe=\xc3(", "\xff\xfe", QByteArray("\xc3(")},
    };
    for (const Row& row : rows) {
        const auto entries = entriesOf({row.string});
        ASSERT_EQ(entries.size(), 1u) << row.name;
        EXPECT_EQ(entries[0].key, row.key) << row.name;
        EXPECT_EQ(entries[0].value, row.value) << row.name;
    }
}

TEST(BonjourTxtEntries, KeepsTheRecordOrder)
{
    const auto entries = entriesOf({"txtvers=1", "uid=first", "uid=second"});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, "txtvers");
    EXPECT_EQ(entries[1].value, QByteArray("first"));
    EXPECT_EQ(entries[2].value, QByteArray("second"));
    EXPECT_TRUE(entriesOf({}).empty());
}
