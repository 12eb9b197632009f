// The still sheet and the capture debug window as a user sees them, on the smallest screen at scale 1
// and 2, and from the keyboard.

#include "LayoutCheck.h"
#include "TestUtil.h"

#include "app/capture/CaptureDebugParameters.h"
#include "app/casting/CaptureDebugViewController.h"
#include "app/casting/ScreenshotSheet.h"
#include "app/core/CaptureSettings.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace lc {
namespace {

TEST(CameraSheets, LayoutOfTheStillSheet)
{
    QTemporaryDir folder;
    const QString still = folder.filePath(QStringLiteral("still.jpg"));
    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0xc0, 0x40));
    ASSERT_TRUE(picture.save(still, "JPEG"));
    ScreenshotSheet sheet(still);
    sheet.show();
    test::pump(50);
    EXPECT_TRUE(test::goodLayout(&sheet, QStringLiteral("camera-still-sheet")));
    // Return confirms, Escape goes back to the live camera.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_TRUE(sheet.isConfirm());
    ScreenshotSheet second(still);
    second.show();
    test::pump(50);
    QTest::keyClick(&second, Qt::Key_Escape);
    EXPECT_FALSE(second.isConfirm());
    EXPECT_FALSE(second.isVisible());
}

TEST(CameraSheets, LayoutOfTheCaptureDebugWindow)
{
    resetCaptureSettings();
    CaptureDebugViewController window;
    window.show();
    test::pump(50);
    EXPECT_TRUE(test::goodLayout(&window, QStringLiteral("capture-debug-window")));
    // The start values, as the fields show them.
    EXPECT_EQ(window.capturerResolutionText()->text(), QStringLiteral("1.0"));
    EXPECT_EQ(window.capturerFPSText()->text(), QStringLiteral("30"));
    EXPECT_EQ(window.capturerMaximumBitrateText()->text(), QStringLiteral("8000000"));
    EXPECT_EQ(window.capturerMinimumBitrateText()->text(), QStringLiteral("1000000"));
    // Typed and confirmed from the keyboard; the window hides and the values are taken.
    window.capturerFPSText()->setText(QStringLiteral("15"));
    QTest::keyClick(window.capturerFPSText(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(captureFPS.load(), 15);
    resetCaptureSettings();
}

} // namespace
} // namespace lc
