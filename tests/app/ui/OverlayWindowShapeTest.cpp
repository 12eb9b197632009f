// The overlay helper's two forms: with a compositing manager the window is whole (translucent), without
// one it is shaped to what it draws; a change of the desktop's compositing re-shapes a window that is up
// and tells its owner. (The X server's side of it is checked end to end by CastOverlayX11.)

#include "app/ui/OverlayWindowShape.h"
#include "platform/x11/DesktopCompositing.h"

#include "TestUtil.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace lc {
namespace {

class OverlayWindowShapeTest : public testing::Test {
protected:
    void TearDown() override { DesktopCompositing::shared().overrideForTesting(std::nullopt); }
};

TEST_F(OverlayWindowShapeTest, ShowsOnlyWhatItDrawsWithoutACompositorAndFollowsTheDesktop)
{
    const QRect bar(100, 40, 235, 32);
    QWidget window;
    window.resize(800, 600);
    OverlayWindowShape* shape = new OverlayWindowShape(&window, [&] {
        return OverlayWindowShape::Regions{QRegion(bar) + QRegion(0, 599, 1, 1), QRegion(bar)};
    });
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    DesktopCompositing::shared().overrideForTesting(false);
    int changes = 0;
    QObject::connect(shape, &OverlayWindowShape::translucencyChanged, &window, [&] { ++changes; });
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return !shape->appliedMask().isEmpty(); }, 5000));
    EXPECT_EQ(shape->appliedMask(), QRegion(bar) + QRegion(0, 599, 1, 1));
    EXPECT_FALSE(OverlayWindowShape::isTranslucent());

    // A compositing manager starts: the whole window shows, translucent.
    DesktopCompositing::shared().overrideForTesting(true);
    EXPECT_TRUE(shape->appliedMask().isEmpty());
    EXPECT_EQ(changes, 1);
    // And ends.
    DesktopCompositing::shared().overrideForTesting(false);
    EXPECT_EQ(shape->appliedMask(), QRegion(bar) + QRegion(0, 599, 1, 1));
    EXPECT_EQ(changes, 2);
    // The widget itself keeps no mask: where clicks land among its widgets stays whole.
    EXPECT_TRUE(window.mask().isEmpty());
}

TEST_F(OverlayWindowShapeTest, AWindowThatDrawsNothingKeepsOnePixelRatherThanNoShapeAtAll)
{
    DesktopCompositing::shared().overrideForTesting(false);
    QWidget window;
    window.resize(400, 300);
    OverlayWindowShape* shape = new OverlayWindowShape(&window, [] { return OverlayWindowShape::Regions{}; });
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return !shape->appliedMask().isEmpty(); }, 5000));
    EXPECT_EQ(shape->appliedMask(), QRegion(0, 0, 1, 1));
}

} // namespace
} // namespace lc
