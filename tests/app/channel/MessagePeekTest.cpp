// The quick look at a board line: what it decides, and that it never decides against the full JSON reader.

#include "app/channel/MessagePeek.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace lc;

namespace {

using Verdict = MessagePeek::Verdict;

struct Case {
    const char* name;
    QByteArray line;
    Verdict verdict;
    const char* type = "";
};

QString describe(Verdict verdict)
{
    switch (verdict) {
    case Verdict::typed: return QStringLiteral("typed");
    case Verdict::untyped: return QStringLiteral("untyped");
    case Verdict::undecided: return QStringLiteral("undecided");
    }
    return {};
}

TEST(MessagePeekTest, DecidesPlainObjectsAndLeavesTheRestToTheFullReader)
{
    const std::vector<Case> cases = {
        {"typed", R"({"type":"mediaPlaybackTime","time":5678})", Verdict::typed, "mediaPlaybackTime"},
        {"type last, spaces everywhere", " {\t\"a\" : [1, -2.5, true, false, null, {\"b\":{}}, []] ,\r\n \"type\" : \"x\" } ",
         Verdict::typed, "x"},
        {"type nested only", R"({"data":{"type":"x"}})", Verdict::untyped},
        {"empty object", "{}", Verdict::untyped},
        {"type not text", R"({"type":5})", Verdict::untyped},
        {"type empty", R"({"type":""})", Verdict::untyped},
        {"escapes in other values", R"({"type":"x","url":"http:\/\/a\n\"b\" \u00e9"})", Verdict::typed, "x"},
        {"escaped key in a nested object", R"({"type":"x","o":{"k\u0041":1}})", Verdict::typed, "x"},
        // Left to the full reader.
        {"empty line", "", Verdict::undecided},
        {"not JSON", "round over", Verdict::undecided},
        {"array", R"([{"type":"x"}])", Verdict::undecided},
        {"byte order mark", "\xef\xbb\xbf{\"type\":\"x\"}", Verdict::undecided},
        {"text beyond ASCII", "{\"type\":\"x\",\"name\":\"caf\xc3\xa9\"}", Verdict::undecided},
        {"escape in the type", R"({"type":"a\u001b[2Jb"})", Verdict::undecided},
        {"escape in a top-level key", R"({"typ\u0065":"x"})", Verdict::undecided},
        {"type twice", R"({"type":"x","type":"y"})", Verdict::undecided},
        {"surrogate escape", R"({"type":"x","s":"\ud83d\ude00"})", Verdict::undecided},
        {"exponent", R"({"type":"x","n":1e400})", Verdict::undecided},
        {"long number", "{\"type\":\"x\",\"n\":" + QByteArray(400, '9') + "}", Verdict::undecided},
        {"fraction without digits", R"({"type":"x","n":1.})", Verdict::undecided},
        {"leading zero", R"({"type":"x","n":01})", Verdict::undecided},
        {"control character in text", "{\"type\":\"x\",\"s\":\"a\tb\"}", Verdict::undecided},
        {"unknown escape", R"({"type":"x","s":"\q"})", Verdict::undecided},
        {"trailing comma", R"({"type":"x",})", Verdict::undecided},
        {"garbage after", R"({"type":"x"} {})", Verdict::undecided},
        {"unclosed", R"({"type":"x")", Verdict::undecided},
        {"unclosed text", R"({"type":"x)", Verdict::undecided},
        {"deep nesting", "{\"type\":\"x\",\"d\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}", Verdict::undecided},
        {"bad literal", R"({"type":"x","b":tru})", Verdict::undecided},
        {"missing colon", R"({"type" "x"})", Verdict::undecided},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const MessagePeek peek = MessagePeek::of(row.line);
        EXPECT_EQ(describe(peek.verdict), describe(row.verdict));
        if (row.verdict == Verdict::typed) {
            EXPECT_EQ(peek.type, QByteArrayView(row.type));
        }
        if (peek.verdict == Verdict::undecided)
            continue;
        // Whatever the look decides, the full reader reads the same way.
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(row.line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        ASSERT_TRUE(document.isObject());
        const QJsonValue type = document.object().value(QStringLiteral("type"));
        const QString typeText = type.isString() ? type.toString() : QString();
        EXPECT_EQ(typeText, QString::fromLatin1(peek.type));
    }
}

TEST(MessagePeekTest, LongLinesAreReadToTheirEnd)
{
    // Long text crosses the wide steps of the string scan; a quote at each offset ends it where it is.
    for (int length = 0; length < 80; ++length) {
        SCOPED_TRACE(length);
        const QByteArray line = R"({"type":"x","n":")" + QByteArray(length, 'n') + R"("})";
        EXPECT_EQ(describe(MessagePeek::of(line).verdict), describe(Verdict::typed));
        QByteArray broken = line;
        broken[broken.size() - 2] = 'n';
        EXPECT_EQ(describe(MessagePeek::of(broken).verdict), describe(Verdict::undecided));
    }
}

} // namespace

// The windows' copy of a line: the flat objects are read here, to the very map (value types included) the
// full reader makes; the rest is left to it.
TEST(MessagePeekTest, FlatObjectsBecomeTheMapTheFullReaderMakes)
{
    struct FlatCase {
        const char* name;
        QByteArray line;
        bool read;
    };
    const std::vector<FlatCase> cases = {
        {"touch", R"({"type":"hostTouch","action":"move","x":1919,"y":0})", true},
        {"spaces, literals, negative and empty", " {\t\"a\" : true ,\"b\":false,\r\n\"c\":null, \"n\":-42, \"s\":\"\", \"\":7 } ", true},
        {"largest whole number read here", R"({"n":999999999999999999,"m":-999999999999999999})", true},
        {"zero and minus zero", R"({"z":0,"m":-0})", true},
        {"empty object", "{}", true},
        // Keys of one length with the same ends share the place the reader keeps a seen key in.
        {"keys sharing a kept place", R"({"xay":1,"xby":2})", true},
        {"the first of them again", R"({"xay":3})", true},
        // Left to the full reader.
        {"nineteen digits", R"({"n":1000000000000000000})", false},
        {"fraction", R"({"n":1.5})", false},
        {"exponent", R"({"n":1e3})", false},
        {"leading zero", R"({"n":012})", false},
        {"lone minus", R"({"n":-})", false},
        {"nested object", R"({"o":{"a":1}})", false},
        {"array", R"({"a":[1,2]})", false},
        {"escape in a value", R"({"s":"a\nb"})", false},
        {"escape in a key", R"({"\u0061":1})", false},
        {"repeated key", R"({"a":1,"a":2})", false},
        {"text beyond ASCII", "{\"s\":\"caf\xc3\xa9\"}", false},
        {"not an object", R"([1])", false},
        {"garbage after", R"({"a":1}x)", false},
        {"bad literal", R"({"a":nul})", false},
    };
    for (const FlatCase& row : cases) {
        SCOPED_TRACE(row.name);
        const auto map = MessagePeek::flatObject(row.line);
        ASSERT_EQ(map.has_value(), row.read);
        if (!map)
            continue;
        QJsonParseError error{};
        const QVariantMap full = QJsonDocument::fromJson(row.line, &error).object().toVariantMap();
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        ASSERT_EQ(map->keys(), full.keys());
        for (auto it = full.cbegin(); it != full.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const QVariant& ours = map->value(it.key());
            EXPECT_EQ(ours.metaType(), it.value().metaType()) << ours.metaType().name() << " for " << it.value().metaType().name();
            EXPECT_EQ(ours, it.value());
        }
    }
}
