// Texts from the board as they may be shown: control and direction characters replaced, and long ones
// cut in the middle to a length a sheet lays out at once.

#include "app/core/BoardText.h"

#include <gtest/gtest.h>

namespace lc {
namespace {

TEST(BoardText, ShowsWhatIsThereAndNothingThatSteersTheText)
{
    const QString replaced(QChar::ReplacementCharacter);
    struct Case {
        QString given;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("Room 12"), QStringLiteral("Room 12")},
        {QStringLiteral("Salle de réunion 東"), QStringLiteral("Salle de réunion 東")},
        {QString(), QString()},
        {QStringLiteral("a\nb\r\tc"), QStringLiteral("a") + replaced + QStringLiteral("b") + replaced + replaced + QStringLiteral("c")},
        {QStringLiteral("\x1b]0;title\x07"), replaced + QStringLiteral("]0;title") + replaced},
        {QStringLiteral("\u202egpj.exe"), replaced + QStringLiteral("gpj.exe")},
        {QStringLiteral("\u200e\u200f\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069\u061c"), QString(11, QChar::ReplacementCharacter)},
        {QStringLiteral("del\x7f c1\u0085\u009b"), QStringLiteral("del") + replaced + QStringLiteral(" c1") + replaced + replaced},
        // Joiners and emoji are text, not controls.
        {QStringLiteral("a\u200db 👍"), QStringLiteral("a\u200db 👍")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(boardText(c.given), c.shown);
    }
}

TEST(BoardText, ALongTextIsCutInTheMiddleToTheLimit)
{
    const QString exact(kBoardTextLimit, QLatin1Char('n'));
    EXPECT_EQ(boardText(exact), exact);

    const QString huge = QStringLiteral("begin") + QString(500 * 1024, QLatin1Char('x')) + QStringLiteral("report.pdf");
    const QString shown = boardText(huge);
    EXPECT_EQ(shown.size(), kBoardTextLimit);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("beginxxx")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("xxxreport.pdf")));
    EXPECT_EQ(shown.count(QChar(0x2026)), 1);

    // Characters outside the basic plane are never split at either cut.
    for (qsizetype shift = 0; shift < 2; ++shift) {
        const QString wide = QString(shift, QLatin1Char('a')) + QString::fromUtf8("😀").repeated(400);
        const QString cut = boardText(wide);
        EXPECT_LE(cut.size(), kBoardTextLimit);
        for (qsizetype i = 0; i < cut.size(); ++i) {
            if (cut.at(i).isHighSurrogate()) {
                EXPECT_TRUE(i + 1 < cut.size() && cut.at(i + 1).isLowSurrogate()) << i;
            }
            if (cut.at(i).isLowSurrogate()) {
                EXPECT_TRUE(i > 0 && cut.at(i - 1).isHighSurrogate()) << i;
            }
        }
    }
}

} // namespace
} // namespace lc
