// The sheet that waits for the board's moderator: its height follows its text, its cancel withdraws a
// cast (the board is told, the casting window hears "castRequestCancel") or a host transfer (the board
// is told, nothing is posted), the home window's "closeCastRequestView" withdraws only a cast, and a
// sheet that has closed reacts to nothing more.

#include "app/ui/PaddingButton.h"
#include "app/ui/TextMeasure.h"
#include "app/ui/WaitPermissionSheet.h"
#include "platform/foundation/NotificationCenter.h"

#include "TestUtil.h"

#include <QTextEdit>

#include <gtest/gtest.h>

namespace lc {
namespace {

struct Posts {
    int castRequestCancel = 0;
    Posts()
    {
        NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("castRequestCancel"),
                                                        [this](const Notification&) { ++castRequestCancel; });
    }
    ~Posts() { NotificationCenter::defaultCenter().removeObserver(this); }
};

TEST(WaitPermissionSheet, TheSheetGrowsWithItsTextAndKeepsTheButtonBelowIt)
{
    WaitPermissionSheet shortSheet;
    shortSheet.setAdminName(QStringLiteral("Waiting for Ann"));
    WaitPermissionSheet longSheet;
    const QString longText = QStringLiteral("Waiting for %1 to answer").arg(QString(12, QChar(u'W')) + QStringLiteral(" Moderator ").repeated(12));
    longSheet.setAdminName(longText);
    EXPECT_EQ(shortSheet.width(), 306);
    EXPECT_EQ(longSheet.height(), measureTextHeight(longText, 246) + 115);
    EXPECT_GT(longSheet.height(), shortSheet.height());
    longSheet.show();
    test::pump(50);
    const QRect text = longSheet.adminNameText()->geometry();
    const QRect button = longSheet.cancelButton()->geometry();
    EXPECT_EQ(text.width(), 246);
    EXPECT_EQ(button.top(), text.bottom() + 1 + 24);
    EXPECT_LE(button.bottom(), longSheet.height());
}

TEST(WaitPermissionSheet, WithdrawingFollowsTheRequestItWaitsFor)
{
    struct Row {
        const char* name;
        RequestType type;
        bool byHomeWindow; // "closeCastRequestView" instead of the cancel button
        int cancelsSent;
        int castCancelsPosted;
    };
    const Row rows[] = {
        {"cancel on a cast", RequestType::cast, false, 1, 1},
        {"cancel on a host transfer", RequestType::hostControl, false, 1, 0},
        {"cancel on anything else", RequestType::alert, false, 0, 0},
        {"the home window withdraws a cast", RequestType::cast, true, 1, 1},
        {"the home window leaves a host transfer to its page", RequestType::hostControl, true, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Posts posts;
        int sent = 0;
        WaitPermissionSheet sheet;
        sheet.setAdminName(QStringLiteral("Waiting for Ann"));
        sheet.setRequestType(row.type);
        sheet.cancelRequest = [&] { ++sent; };
        sheet.show();
        test::pump(20);
        if (row.byHomeWindow)
            NotificationCenter::defaultCenter().post(QStringLiteral("closeCastRequestView"));
        else
            sheet.cancelButton()->click();
        test::pump(20);
        EXPECT_EQ(sent, row.cancelsSent);
        EXPECT_EQ(posts.castRequestCancel, row.castCancelsPosted);
        EXPECT_FALSE(sheet.isVisible());
        // A second withdrawal of a closed sheet sends nothing.
        NotificationCenter::defaultCenter().post(QStringLiteral("closeCastRequestView"));
        sheet.withdraw();
        EXPECT_EQ(sent, row.cancelsSent);
    }
}

TEST(WaitPermissionSheet, ASheetClosedByTheBoardsAnswerReactsToNothingMore)
{
    for (const char* answer : {"castRequestApprove", "castRequestDeny", "hostControllerApprove", "hostControllerDeny",
                               "hostControllerForbid"}) {
        SCOPED_TRACE(answer);
        Posts posts;
        int sent = 0;
        WaitPermissionSheet sheet;
        sheet.setAdminName(QStringLiteral("Waiting for Ann"));
        sheet.cancelRequest = [&] { ++sent; };
        sheet.show();
        test::pump(20);
        NotificationCenter::defaultCenter().post(QString::fromLatin1(answer));
        test::pump(20);
        EXPECT_FALSE(sheet.isVisible());
        NotificationCenter::defaultCenter().post(QStringLiteral("closeCastRequestView"));
        test::pump(20);
        EXPECT_EQ(sent, 0);
        EXPECT_EQ(posts.castRequestCancel, 0);
    }
    // A forbid is not an answer to the wait: the sheet stays.
    WaitPermissionSheet sheet;
    sheet.setAdminName(QStringLiteral("Waiting for Ann"));
    sheet.show();
    test::pump(20);
    NotificationCenter::defaultCenter().post(QStringLiteral("castRequestForbid"));
    test::pump(20);
    EXPECT_TRUE(sheet.isVisible());
}

} // namespace
} // namespace lc
