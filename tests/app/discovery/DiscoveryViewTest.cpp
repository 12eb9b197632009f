// The discovery page's own views: the focus-reporting field, the page's buttons, the tutorial overlay and
// the hidden log-upload trigger on the illustration.

#include "TestUtil.h"

#include "app/core/HomeManger.h"
#include "app/discovery/DiscoveryTutorialView.h"
#include "app/discovery/DiscoveryView.h"
#include "app/discovery/HomeImage.h"
#include "app/shell/ApplicationWiring.h"
#include "app/ui/ProgressSpinner.h"
#include "app/discovery/TextField.h"
#include "app/ui/TutorialViewDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace lc {
namespace {

struct FocusRecorder : TextFieldFocusDelegate {
    void textFieldDidGainFocus(TextField* field) override { events << QStringLiteral("gain:") + field->objectName(); }
    void textFieldDidLoseFocus(TextField* field) override { events << QStringLiteral("lose:") + field->objectName(); }
    QStringList events;
};

// Implements neither callback.
struct SilentDelegate : TextFieldFocusDelegate {};

TEST(TextFieldTest, ReportsFocusToItsDelegateAndAlwaysTakesIt)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new TextField;
    first->setObjectName(QStringLiteral("first"));
    auto* second = new TextField;
    second->setObjectName(QStringLiteral("second"));
    auto* plain = new TextField;
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(plain);
    FocusRecorder recorder;
    SilentDelegate silent;
    first->setFocusDelegate(&recorder);
    second->setFocusDelegate(&silent);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return first->hasFocus(); }));
    QTest::mouseClick(second, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return second->hasFocus(); }));
    QTest::mouseClick(plain, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return plain->hasFocus(); }));
    EXPECT_EQ(recorder.events, (QStringList{QStringLiteral("gain:first"), QStringLiteral("lose:first")}));
}

struct ViewRecorder : DiscoveryViewDelegate {
    void refreshDiscovery() override { calls << QStringLiteral("refresh"); }
    void connectWithPairingCode() override { calls << QStringLiteral("connect"); }
    void openFilter() override { calls << QStringLiteral("openFilter"); }
    void closeFilter() override { calls << QStringLiteral("closeFilter"); }
    QStringList calls;
};

TEST(DiscoveryViewTest, ButtonsReachTheDelegateInEitherLook)
{
    DiscoveryView view;
    view.resize(426, 656);
    view.show();
    ViewRecorder recorder;
    // Without a delegate the buttons do nothing.
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);

    view.setDelegate(&recorder);
    EXPECT_FALSE(view.isConnectButtonReady());
    QTest::mouseClick(view.connectButton(), Qt::LeftButton);
    view.setConnectButtonReady(true);
    QTest::mouseClick(view.connectButton(), Qt::LeftButton);
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
    QTest::mouseClick(view.filterButton(), Qt::LeftButton);
    view.setFilterViewHidden(false);
    QTest::mouseClick(view.closeFilterButton(), Qt::LeftButton);
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("connect"), QStringLiteral("connect"), QStringLiteral("refresh"),
                                           QStringLiteral("openFilter"), QStringLiteral("closeFilter")}));
}

TEST(DiscoveryViewTest, ElementsSitWhereThePageExpectsThem)
{
    DiscoveryView view;
    view.resize(426, 656);
    view.show();
    EXPECT_EQ(view.titleImage()->geometry(), QRect(21, 37, 174, 127));
    EXPECT_EQ(view.pairingCodeText()->geometry(), QRect(50, 174, 239, 24));
    EXPECT_EQ(view.connectButton()->geometry(), QRect(299, 174, 106, 24));
    // Five rows of 22 inside a one-pixel frame.
    EXPECT_EQ(view.connectHistoryTableView()->geometry(), QRect(21, 201, 250, 110 + 2));
    EXPECT_EQ(view.deviceListScrollView()->geometry().left(), 21);
    EXPECT_EQ(view.deviceListScrollView()->geometry().width(), 384);
    EXPECT_EQ(view.deviceListScrollView()->geometry().bottom() + 1, 656 - 40);
    EXPECT_EQ(view.refreshButton()->geometry().right() + 1 + 10 + 24, 426 - 21);
    EXPECT_TRUE(view.connectHistoryTableView()->isHidden());
    EXPECT_TRUE(view.filterView()->isHidden());
    EXPECT_TRUE(view.progressIndicator()->isHidden());
}

struct TutorialRecorder : TutorialViewDelegate {
    void tutorialViewDidDismiss() override { ++dismissals; }
    int dismissals = 0;
};

TEST(DiscoveryTutorialViewTest, AnyClickOrKeyDismissesOnlyWithADelegate)
{
    // The page under a 28-pixel bar, as in the window.
    QWidget window;
    window.resize(426, 684);
    auto* page = new DiscoveryView(&window);
    page->setGeometry(0, 28, 426, 656);
    auto* overlay = new DiscoveryTutorialView(&window);
    overlay->setPage(page);
    overlay->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(200, 500));
    QTest::keyClick(overlay, Qt::Key_Escape);
    EXPECT_TRUE(overlay->isVisible());

    TutorialRecorder recorder;
    overlay->setDelegate(&recorder);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(200, 500));
    // A click on either text reaches the overlay too, and so do the keys a click stands for.
    QTest::mouseClick(overlay->pairingCodeDescriptionText(), Qt::LeftButton, {}, QPoint(3, 3));
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        QTest::keyClick(overlay, key);
    EXPECT_EQ(recorder.dismissals, 6);
    // Other keys go nowhere, and Tab stays on the overlay.
    QTest::keyClick(overlay, Qt::Key_A);
    QTest::keyClick(overlay, Qt::Key_Tab);
    EXPECT_EQ(recorder.dismissals, 6);
    EXPECT_TRUE(overlay->hasFocus());
    EXPECT_TRUE(page->pairingCodeText()->text().isEmpty());
    test::pump();
    // The pairing hint stands above the pairing row, the list's hint under the list, each as wide as its text.
    const QRect field = QRect(page->pairingCodeText()->mapTo(&window, QPoint(0, 0)), page->pairingCodeText()->size());
    const QRect list = QRect(page->deviceListScrollView()->mapTo(&window, QPoint(0, 0)), page->deviceListScrollView()->size());
    const QRect pairingHint = overlay->pairingCodeDescriptionText()->geometry();
    const QRect listHint = overlay->deviceListDescriptionText()->geometry();
    EXPECT_LT(pairingHint.bottom(), field.top());
    EXPECT_GT(pairingHint.bottom(), field.top() - 30);
    EXPECT_GT(listHint.top(), list.bottom());
    EXPECT_LE(listHint.bottom(), window.height());
    EXPECT_EQ(overlay->targetRect(QStringLiteral("boardList")), list);
}

class HomeImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        token = NotificationCenter::defaultCenter().addObserver(
            this, QString::fromLatin1(HomeImage::kUploadLogFile), [this](const Notification&) { ++uploads; });
        HomeImage::setPrivacyPolicyOpener([this] { ++privacyWindows; });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(token);
        HomeImage::setPrivacyPolicyOpener({});
        HomeManger::resetShared();
        UserDefaults::resetShared();
    }

    // Clicks `count` times, `gapMs` apart on the event clock.
    void click(HomeImage& image, int count, int gapMs)
    {
        for (int i = 0; i < count; ++i) {
            clock += static_cast<quint64>(gapMs);
            const QPointF at(5, 5);
            const QEvent::Type pressType = i == 0 || gapMs > QApplication::doubleClickInterval()
                                               ? QEvent::MouseButtonPress
                                               : QEvent::MouseButtonDblClick;
            QMouseEvent press(pressType, at, image.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
            press.setTimestamp(clock);
            QApplication::sendEvent(&image, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, image.mapToGlobal(at), Qt::LeftButton, {}, {});
            release.setTimestamp(clock + 1);
            QApplication::sendEvent(&image, &release);
        }
    }

    NotificationCenter::Token token = 0;
    quint64 clock = 100000;
    int uploads = 0;
    int privacyWindows = 0;
};

TEST_F(HomeImageTest, SevenQuickClicksActOnce)
{
    HomeManger::shared().storage().set(QStringLiteral("isPrivacyPolicyAgreed"), true);
    HomeImage image;
    click(image, 7, 50);
    EXPECT_EQ(uploads, 1);
    click(image, 7, 50); // the same series goes on to fourteen
    EXPECT_EQ(uploads, 1);
    clock += 5000;
    click(image, 7, QApplication::doubleClickInterval() + 50);
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(privacyWindows, 0);
}

TEST_F(HomeImageTest, WithoutConsentThePrivacyPolicyIsAskedFor)
{
    HomeImage image;
    click(image, 7, 50);
    EXPECT_EQ(uploads, 0);
    EXPECT_EQ(privacyWindows, 1);
}

} // namespace
} // namespace lc

namespace lc {
namespace {

TEST_F(HomeImageTest, ThePrivacyWindowIsBroughtBackNotOpenedTwice)
{
    // The window the shell joins to the illustration.
    wireApplication();
    HomeImage image;
    const auto privacyWindows = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += widget->inherits("lc::TermsViewController") && widget->isVisible();
        return count;
    };
    click(image, 7, 50);
    ASSERT_TRUE(test::waitUntil([&] { return privacyWindows() == 1; }));
    clock += 5000;
    click(image, 7, 50);
    test::pump(20);
    EXPECT_EQ(privacyWindows(), 1);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("lc::TermsViewController"))
            widget->close();
}

} // namespace
} // namespace lc
