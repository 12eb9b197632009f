// Which parts of a grabbed picture the allow list blanks, from two readings of the window stack: a
// window left out is blanked where nothing opaque lies over it, a window over it hides it only where it
// is opaque (an overlay shaped to a bar hides nothing else), and a picture whose window stack could not
// be read is blanked whole.

#include "platform/capture/X11WindowMask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Xlib's macros (Bool, Status) must come after every Qt header.
#include "platform/x11/X11Support.h"
#include <X11/Xutil.h>

namespace lc {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A white picture of the whole root window, 32 bits a pixel.
struct Picture {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight, 0xffffffffu);
    XImage image {};
    Picture()
    {
        image.width = kWidth;
        image.height = kHeight;
        image.bits_per_pixel = 32;
        image.bytes_per_line = kWidth * 4;
        image.data = reinterpret_cast<char*>(pixels.data());
    }
    bool blank(QPoint at) const { return pixels[static_cast<size_t>(at.y() * kWidth + at.x())] == 0; }
};

x11::WindowLayout::Entry window(unsigned long id, QRect rect, bool shown, QRegion cover)
{
    return {id, rect, shown, cover};
}

TEST(X11WindowMask, BlanksWhatIsLeftOutWhereNothingOpaqueLiesOverIt)
{
    const QRect left(4, 4, 30, 30);
    const QRect bar(20, 0, 10, 6);
    const QRect overlay(0, 0, kWidth, kHeight);
    struct Row {
        const char* what;
        std::vector<x11::WindowLayout::Entry> topDown;
        std::vector<std::pair<QPoint, bool>> blankAt;
    };
    const std::vector<Row> rows = {
        {"a window left out, alone", {window(2, left, false, left)}, {{{10, 10}, true}, {{40, 40}, false}}},
        {"under an opaque shown window that covers part of it",
         {window(1, QRect(0, 0, 20, 20), true, QRect(0, 0, 20, 20)), window(2, left, false, left)},
         {{{10, 10}, false}, {{25, 25}, true}}},
        {"under a shown overlay over the whole screen, shaped to a bar",
         {window(1, overlay, true, bar), window(2, left, false, left)},
         {{{10, 10}, true}, {{25, 25}, true}, {{22, 2}, false}, {{50, 40}, false}}},
        {"under a shown overlay that a compositor blends (nothing opaque)",
         {window(1, overlay, true, QRegion()), window(2, left, false, left)},
         {{{10, 10}, true}, {{50, 40}, false}}},
        {"over a shown window: left out wins where it lies",
         {window(2, left, false, left), window(1, overlay, true, overlay)},
         {{{10, 10}, true}, {{50, 40}, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Picture picture;
        x11::WindowLayout layout;
        layout.readable = true;
        layout.topDown = row.topDown;
        x11::blankHiddenWindows(&picture.image, QPoint(0, 0), layout, layout);
        for (const auto& [at, blank] : row.blankAt)
            EXPECT_EQ(picture.blank(at), blank) << at.x() << "," << at.y();
    }
}

TEST(X11WindowMask, APictureWhoseWindowsCouldNotBeReadIsBlankedWhole)
{
    x11::WindowLayout readable;
    readable.readable = true;
    for (const bool beforeReadable : {false, true}) {
        Picture picture;
        const x11::WindowLayout unreadable;
        const x11::WindowLayout& before = beforeReadable ? readable : unreadable;
        const x11::WindowLayout& after = beforeReadable ? unreadable : readable;
        EXPECT_EQ(x11::blankHiddenWindows(&picture.image, QPoint(0, 0), before, after), -1);
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            ASSERT_EQ(picture.pixels[i], 0u) << "pixel " << i;
    }
    // Readable and empty: nothing to hide.
    Picture picture;
    EXPECT_EQ(x11::blankHiddenWindows(&picture.image, QPoint(0, 0), readable, readable), 0);
    EXPECT_FALSE(picture.blank(QPoint(10, 10)));
}

} // namespace
} // namespace lc
