#include "app/channel/LineFramer.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace lc;

namespace {

// What the framer reported, in order: "line:<text>", "ack", "drop:<reason>:<bytes>".
struct Recorder {
    QStringList events;
    LineFramer framer{LineFramer::Handlers{
        .ack = [this] { events.append("ack"); },
        .line = [this](QByteArrayView line) { events.append("line:" + QString::fromUtf8(line)); },
        .dropped =
            [this](LineFramer::Drop reason, qsizetype bytes) {
                events.append(QStringLiteral("drop:%1:%2")
                                  .arg(reason == LineFramer::Drop::tooLong ? "long" : "utf8")
                                  .arg(bytes));
            },
    }, 16};
};

} // namespace

TEST(LineFramer, CutsLinesWhateverTheReadBoundaries)
{
    struct Case {
        const char* name;
        std::vector<QByteArray> reads;
        QStringList events;
    };
    const std::vector<Case> cases = {
        {"one line", {"{\"a\":1}\n"}, {"line:{\"a\":1}"}},
        {"two lines and an ack in one read", {"{\"a\":1}\nack\n{\"b\":2}\n"}, {"line:{\"a\":1}", "ack", "line:{\"b\":2}"}},
        {"one byte per read", {"a", "c", "k", "\n", "x", "\n"}, {"ack", "line:x"}},
        {"unfinished line waits", {"{\"a\":"}, {}},
        {"empty line", {"\n\n"}, {"line:", "line:"}},
        {"ack is the whole line, case-sensitive", {"ack\r\nACK\n ack\nack \n"}, {"line:ack\r", "line:ACK", "line: ack", "line:ack "}},
        {"character split across reads", {"caf\xc3", "\xa9\n"}, {"line:caf\u00e9"}},
        {"four-byte character split three ways", {"\xf0\x9f", "\x98", "\x80\n"}, {"line:\U0001F600"}},
        {"invalid UTF-8 drops its line only", {"ok\n\xff\xfe\nnext\n"}, {"line:ok", "drop:utf8:2", "line:next"}},
        {"encoded surrogate is invalid", {"\xed\xa0\x80\nnext\n"}, {"drop:utf8:3", "line:next"}},
        {"overlong encoding is invalid", {"\xc0\xaf\nnext\n"}, {"drop:utf8:2", "line:next"}},
        {"character cut off by the line end is invalid", {"caf\xc3\nnext\n"}, {"drop:utf8:4", "line:next"}},
        {"line at the cap is kept", {QByteArray(16, 'x') + "\n"}, {"line:" + QString(16, 'x')}},
        {"line past the cap is dropped whole", {QByteArray(10, 'x'), QByteArray(10, 'x'), "yy\nnext\n"},
         {"drop:long:22", "line:next"}},
        {"long line in one read", {QByteArray(40, 'x') + "\nack\n"}, {"drop:long:40", "ack"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        for (const auto& read : c.reads)
            recorder.framer.feed(read);
        EXPECT_EQ(recorder.events, c.events);
    }
}

TEST(LineFramer, FloodWithoutNewlineHoldsNoMoreThanTheCap)
{
    qsizetype peak = 0;
    LineFramer framer(LineFramer::Handlers{});
    const QByteArray chunk(64 * 1024, 'x');
    for (int i = 0; i < 32; ++i) {
        framer.feed(chunk);
        peak = std::max(peak, framer.heldBytes());
    }
    EXPECT_LE(peak, LineFramer::kMaxLineBytes);
    EXPECT_EQ(framer.heldBytes(), 0);
}
