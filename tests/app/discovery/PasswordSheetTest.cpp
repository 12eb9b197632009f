// The password sheet driven with real key events: one digit per field, paste, backspace, tab, and the
// board's verdicts.

#include "TestUtil.h"

#include "app/ui/AppSheetPresenter.h"
#include "app/core/Localization.h"
#include "app/ui/PaddingButton.h"
#include "app/channel/SocketManager.h"
#include "app/discovery/PasswordSheet.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace lc {
namespace {

class PasswordSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sheet = std::make_unique<PasswordSheet>([this](const QString& password) { sent << password; });
        QObject::connect(sheet.get(), &QDialog::finished, [this](int result) { finished = result; });
        sheet->show();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        ASSERT_TRUE(SocketManager::shared().isPasswordSheetShown());
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == sheet->pairingCodeText(0); }));
    }

    void TearDown() override { sheet.reset(); }

    QWidget* focused() const { return QApplication::focusWidget(); }

    // Keys go wherever the focus is, as a user's would.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(focused(), k, modifiers);
        test::pump(20);
    }
    void type(const QString& text)
    {
        for (QChar c : text) {
            QTest::keyClicks(focused(), QString(c));
            test::pump(20);
        }
    }
    QString digits() const
    {
        QString all;
        for (int i = 0; i < PasswordSheet::kDigitCount; ++i)
            all += sheet->pairingCodeText(i)->text().isEmpty() ? QStringLiteral("_") : sheet->pairingCodeText(i)->text();
        return all;
    }

    std::unique_ptr<PasswordSheet> sheet;
    QStringList sent;
    std::optional<int> finished;
};

TEST_F(PasswordSheetTest, FourTypedDigitsAreSentOnceAndLockTheRow)
{
    type(QStringLiteral("1234"));
    ASSERT_TRUE(test::waitUntil([&] { return sent.size() == 1; }));
    EXPECT_EQ(sent, QStringList{QStringLiteral("1234")});
    EXPECT_EQ(digits(), QStringLiteral("1234"));
    EXPECT_EQ(sheet->waitingField(), -1);
    // Until the board answers, further keys change nothing.
    type(QStringLiteral("56"));
    key(Qt::Key_Backspace);
    EXPECT_EQ(digits(), QStringLiteral("1234"));
    EXPECT_EQ(sent.size(), 1);
}

// Keys the window system hands over in one go, before the sheet has had a turn to move the focus on,
// as from a fast typist on a busy machine: each still lands in the field that waits for it.
TEST_F(PasswordSheetTest, KeysArrivingBeforeTheFocusMovesOnLandInOrder)
{
    const struct {
        std::vector<Qt::Key> keys;
        QString digits;
        QStringList sent;
    } cases[] = {
        {{Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4}, "1234", {"1234"}},
        {{Qt::Key_1, Qt::Key_2, Qt::Key_Backspace, Qt::Key_5}, "15__", {}},
        {{Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5}, "1234", {"1234"}},
    };
    for (const auto& c : cases) {
        SetUp();
        // Queued to the window all at once: the sheet's own queued steps come after them.
        for (Qt::Key k : c.keys) {
            const QString text = k == Qt::Key_Backspace ? QString() : QString(QChar(k));
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(sheet->windowHandle(), new QKeyEvent(type, k, Qt::NoModifier, text));
        }
        EXPECT_TRUE(test::waitUntil([&] { return digits() == c.digits && sent == c.sent; }))
            << digits().toStdString() << " sent " << sent.join(',').toStdString();
        // Keys still queued behind the last step change nothing more.
        test::pump(50);
        EXPECT_EQ(digits(), c.digits);
        EXPECT_EQ(sent, c.sent);
        sent.clear();
    }
}

TEST_F(PasswordSheetTest, NonDigitsAreRemovedAndDoNotAdvance)
{
    type(QStringLiteral("a"));
    EXPECT_EQ(digits(), QStringLiteral("____"));
    EXPECT_EQ(sheet->waitingField(), 0);
    EXPECT_EQ(focused(), sheet->pairingCodeText(0));
    type(QStringLiteral("7x"));
    EXPECT_EQ(digits(), QStringLiteral("7___"));
    EXPECT_EQ(sheet->waitingField(), 1);
}

TEST_F(PasswordSheetTest, PasteKeepsTheLastDigitAndAdvancesByOne)
{
    QApplication::clipboard()->setText(QStringLiteral("5678"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(digits(), QStringLiteral("8___"));
    EXPECT_EQ(focused(), sheet->pairingCodeText(1));
    QApplication::clipboard()->setText(QStringLiteral("9a"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(digits(), QStringLiteral("8___"));
    EXPECT_EQ(focused(), sheet->pairingCodeText(1));
}

TEST_F(PasswordSheetTest, BackspaceAndShiftTabStepBackTabStays)
{
    key(Qt::Key_Backspace);
    EXPECT_EQ(focused(), sheet->pairingCodeText(0));
    EXPECT_EQ(sheet->waitingField(), 0);

    type(QStringLiteral("12"));
    EXPECT_EQ(focused(), sheet->pairingCodeText(2));
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), sheet->pairingCodeText(2));
    key(Qt::Key_Backspace);
    EXPECT_EQ(digits(), QStringLiteral("1___"));
    EXPECT_EQ(focused(), sheet->pairingCodeText(1));
    EXPECT_EQ(sheet->waitingField(), 1);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(digits(), QStringLiteral("____"));
    EXPECT_EQ(focused(), sheet->pairingCodeText(0));

    // Focus never leaves the digit row for the cancel button.
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Tab);
    EXPECT_EQ(focused(), sheet->pairingCodeText(0));
    type(QStringLiteral("4321"));
    ASSERT_TRUE(test::waitUntil([&] { return !sent.isEmpty(); }));
    EXPECT_EQ(sent.last(), QStringLiteral("4321"));
}

TEST_F(PasswordSheetTest, RefusedPasswordResetsTheRowInRed)
{
    type(QStringLiteral("1111"));
    ASSERT_TRUE(test::waitUntil([&] { return sent.size() == 1; }));
    NotificationCenter::defaultCenter().post(QString::fromLatin1(PasswordSheet::kPasswordFailed));
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->passwordResultText()->toPlainText().isEmpty(); }));
    EXPECT_EQ(sheet->passwordResultText()->toPlainText(),
              Localization::localized(QString::fromLatin1(PasswordSheet::kFailedKey)));
    EXPECT_EQ(digits(), QStringLiteral("____"));
    EXPECT_EQ(sheet->waitingField(), 0);
    EXPECT_TRUE(sheet->pairingCodeText(0)->styleSheet().contains(QStringLiteral("#fb7878")));
    EXPECT_FALSE(finished.has_value());
    EXPECT_FALSE(sheet->isSuccessed());
    // The verdict is shown whole (it wraps to a second line here), inside the sheet, and Cancel's title
    // stays inside its outline.
    QTextEdit* verdict = sheet->passwordResultText();
    verdict->document()->setTextWidth(verdict->width());
    EXPECT_LE(verdict->document()->size().height(), verdict->height());
    EXPECT_LE(verdict->geometry().bottom(), sheet->height());
    QFont buttonFont = sheet->cancelButton()->font();
    buttonFont.setPixelSize(13);
    EXPECT_LE(QFontMetrics(buttonFont).horizontalAdvance(sheet->cancelButton()->text()) + 2 * 6,
              sheet->cancelButton()->width());
    EXPECT_LE(sheet->cancelButton()->geometry().right(), sheet->width());

    type(QStringLiteral("2"));
    EXPECT_TRUE(sheet->passwordResultText()->toPlainText().isEmpty());
    EXPECT_FALSE(sheet->pairingCodeText(0)->styleSheet().contains(QStringLiteral("#fb7878")));
    type(QStringLiteral("222"));
    ASSERT_TRUE(test::waitUntil([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent.last(), QStringLiteral("2222"));
}

struct CloseCase {
    const char* name;
    std::function<void(PasswordSheet&)> close;
    bool success;
};

TEST_F(PasswordSheetTest, EveryCloseClearsTheShownFlag)
{
    const std::vector<CloseCase> cases{
        {"accepted", [](PasswordSheet&) { NotificationCenter::defaultCenter().post(QString::fromLatin1(PasswordSheet::kPasswordSuccessed)); }, true},
        {"dismiss all", [](PasswordSheet&) { NotificationCenter::defaultCenter().post(QString::fromLatin1(PasswordSheet::kDismissAllAlertview)); }, false},
        {"cancel button", [](PasswordSheet& s) { QTest::mouseClick(s.cancelButton(), Qt::LeftButton); }, false},
        {"escape", [](PasswordSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }, false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        finished.reset();
        SetUp();
        c.close(*sheet);
        ASSERT_TRUE(test::waitUntil([&] { return finished.has_value(); }));
        EXPECT_EQ(sheet->isSuccessed(), c.success);
        EXPECT_FALSE(SocketManager::shared().isPasswordSheetShown());
        // A late verdict after closing changes nothing.
        NotificationCenter::defaultCenter().post(QString::fromLatin1(PasswordSheet::kPasswordSuccessed));
        test::pump(20);
        EXPECT_EQ(sheet->isSuccessed(), c.success);
    }
}

} // namespace
} // namespace lc
