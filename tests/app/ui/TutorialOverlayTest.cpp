// The keyboard when a tutorial ends: it goes on from a control of the window underneath, the one the
// owner named or else the window's next one, never staying on the hidden overlay.

#include "KeyboardCheck.h"
#include "TestUtil.h"

#include "app/core/HomeManger.h"
#include "app/ui/TutorialOverlay.h"
#include "app/ui/TutorialViewDelegate.h"
#include "app/ui/WindowOverlay.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace lc {
namespace {

// Ends the tutorial as an owner does when it is told.
class DismissingOwner : public TutorialViewDelegate {
public:
    explicit DismissingOwner(TutorialOverlay* overlay) : overlay_(overlay) {}
    void tutorialViewDidDismiss() override { overlay_->dismiss(); }

private:
    TutorialOverlay* overlay_;
};

class TutorialOverlayFocus : public testing::Test {
protected:
    void SetUp() override
    {
        HomeManger::shared().storage().remove(seen.key);
        window = std::make_unique<QWidget>();
        window->resize(320, 120);
        auto* row = new QHBoxLayout(window.get());
        first = new QPushButton(QStringLiteral("First"), window.get());
        second = new QPushButton(QStringLiteral("Second"), window.get());
        row->addWidget(first);
        row->addWidget(second);
        overlay = new TutorialOverlay(seen);
        owner = std::make_unique<DismissingOwner>(overlay);
        overlay->setDelegate(owner.get());
        window->show();
        WindowOverlay::addOverlayView(window.get(), overlay);
        overlay->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override
    {
        window.reset();
        HomeManger::shared().storage().remove(seen.key);
    }

    // Escape while the tutorial holds the keyboard; returns once it is hidden.
    void endWithEscape()
    {
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == overlay; }));
        QTest::keyClick(overlay, Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !overlay->isVisible(); }));
        test::pump(10);
        EXPECT_TRUE(TutorialOverlay::isSeen(seen));
    }

    // The keyboard is on a shown control of the window, not on the hidden overlay.
    ::testing::AssertionResult focusOnAShownControl(QWidget* focus) const
    {
        if (!focus)
            return ::testing::AssertionFailure() << "nothing has the focus";
        if (focus == overlay)
            return ::testing::AssertionFailure() << "the hidden overlay keeps the focus";
        if (!focus->isVisible() || focus->window() != window.get())
            return ::testing::AssertionFailure() << focus->metaObject()->className() << " is not shown in the window";
        return ::testing::AssertionSuccess();
    }

    const TutorialOverlay::SeenFlag seen{QStringLiteral("tutorialOverlayTestSeen")};
    std::unique_ptr<QWidget> window;
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    TutorialOverlay* overlay = nullptr;
    std::unique_ptr<DismissingOwner> owner;
};

TEST_F(TutorialOverlayFocus, WithoutAControlNamedTheFocusGoesOnToAShownControlAndTabMovesIt)
{
    endWithEscape();
    if (HasFatalFailure())
        return;
    QWidget* start = QApplication::focusWidget();
    ASSERT_TRUE(focusOnAShownControl(start));
    const QList<QWidget*> visited = test::tabThrough(window.get(), 1);
    EXPECT_TRUE(focusOnAShownControl(visited.front()));
    EXPECT_NE(visited.front(), start);
}

TEST_F(TutorialOverlayFocus, TheControlNamedTakesTheFocusAndAHiddenOneIsPassedOver)
{
    overlay->setFocusAfterDismiss(second);
    endWithEscape();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(QApplication::focusWidget(), second);

    // Shown again with the named control hidden by then: the window's next control takes the keyboard.
    HomeManger::shared().storage().remove(seen.key);
    overlay->show();
    second->hide();
    endWithEscape();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(focusOnAShownControl(QApplication::focusWidget()));
}

} // namespace
} // namespace lc
