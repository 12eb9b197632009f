// The quick look at a board line: what it decides, and that it never decides against the full JSON reader.

#include "app/channel/IncomingMessage.h"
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

// A plain line is read where it lies, without the full reader: every reader of the message gives what it
// gives when the full reader made the object, for every key of the line and one it lacks.
TEST(MessagePeekTest, FlatLinesReadAsTheFullReaderReadsThem)
{
    struct FlatCase {
        const char* name;
        QByteArray line;
        bool flat;
    };
    const std::vector<FlatCase> cases = {
        {"screen size", R"({"type":"host","cmd":"resolution","screenWidth":3840,"screenHeight":2160})", true},
        {"Booleans as literals and as 0 and 1", R"({"type":"x","a":true,"b":false,"c":0,"d":1,"e":2,"f":-1})", true},
        {"null, empty text, negative", R"({"type":"x","n":null,"s":"","i":-42})", true},
        {"largest whole numbers", R"({"type":"x","n":999999999999999999,"m":-999999999999999999})", true},
        {"nested object and lists", R"({"type":"x","data":{"list":[{"a":1}]},"list":[{"a":1},{"b":"c"}],"mixed":[1,{}],"none":[]})", true},
        {"nested text with escapes", R"({"type":"x","o":{"s":"a\nb"},"cmd":"y"})", true},
        // Read in full.
        {"fraction", R"({"type":"x","n":1.5})", false},
        {"whole number as a fraction", R"({"type":"x","n":5.0})", false},
        {"nineteen digits", R"({"type":"x","n":1000000000000000000})", false},
        {"escape in a value", R"({"type":"x","s":"a\"b"})", false},
        {"repeated key", R"({"type":"x","a":1,"a":2})", false},
    };
    for (const FlatCase& row : cases) {
        SCOPED_TRACE(row.name);
        const MessagePeek peek = MessagePeek::of(row.line);
        ASSERT_EQ(describe(peek.verdict), describe(Verdict::typed));
        EXPECT_EQ(peek.flat, row.flat);
        if (!peek.flat)
            continue;
        const QJsonObject object = QJsonDocument::fromJson(row.line).object();
        const QString type = QString::fromLatin1(peek.type);
        const IncomingMessage flat(row.line, peek, type);
        const IncomingMessage full(object);
        EXPECT_EQ(flat.type(), full.type());
        EXPECT_EQ(flat.object(), object);
        QStringList keys = object.keys();
        keys.append(QStringLiteral("absent"));
        for (const QString& key : keys) {
            SCOPED_TRACE(key.toStdString());
            EXPECT_EQ(flat.text(key), full.text(key));
            EXPECT_EQ(flat.integer(key), full.integer(key));
            EXPECT_EQ(flat.integer32(key), full.integer32(key));
            EXPECT_EQ(flat.floating(key), full.floating(key));
            EXPECT_EQ(flat.boolean(key), full.boolean(key));
            EXPECT_EQ(flat.dictionary(key), full.dictionary(key));
            EXPECT_EQ(flat.dictionaryList(key), full.dictionaryList(key));
            // The readers take the vocabulary's own words too.
            const QByteArray latin = key.toLatin1();
            EXPECT_EQ(flat.text(latin.constData()), full.text(key));
            EXPECT_EQ(flat.integer(latin.constData()), full.integer(key));
        }
    }
}
