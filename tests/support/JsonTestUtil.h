#pragma once

// JSON helpers for tests of records and messages.

#include "app/core/JsonRecordReader.h"

#include <QJsonArray>
#include <QList>
#include <QJsonDocument>
#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>

namespace lc::test {

// Any JSON text (object, array, string, number, literal) as a value; a parse error fails the test.
inline QJsonValue jsonValue(const char* json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + json + "]", &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.array().at(0);
}

// Each text must fail to replace `stored` as a whole, with a reason, leaving `stored` as it was
// (`same` compares two records).
template <typename Record, typename Same>
void expectListsFailAndKeep(QList<Record>& stored, std::initializer_list<const char*> lists, Same same)
{
    const QList<Record> before = stored;
    for (const char* json : lists) {
        QString error;
        EXPECT_FALSE(replaceWithDecodedList(stored, jsonValue(json), &error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
        ASSERT_EQ(stored.size(), before.size()) << json;
        for (qsizetype i = 0; i < stored.size(); ++i)
            EXPECT_TRUE(same(stored.at(i), before.at(i))) << json;
    }
}

} // namespace lc::test
