#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"

#include "TestUtil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lc;
using lc::test::writeFile;

namespace {


} // namespace

TEST(Localization, BuiltInTableGivesEnglishTexts)
{
    Localization& table = Localization::shared();
    EXPECT_GT(table.count(), 0);
    EXPECT_TRUE(table.contains("CancelButtonTitle"));
    EXPECT_EQ(Localization::localized("CancelButtonTitle"), "Cancel");
}

TEST(Localization, MissingKeyIsLoggedAndComesBackAsItself)
{
    test::LogCapture capture;
    EXPECT_EQ(Localization::localized("NoSuchKeyTitle"), "NoSuchKeyTitle");
    EXPECT_TRUE(capture.contains("[Localization] no text for key NoSuchKeyTitle"));
}

TEST(Localization, LoadReplacesTheTableOnlyWhenTheFileIsGood)
{
    QTemporaryDir dir;
    Localization table;
    ASSERT_TRUE(table.load(writeFile(dir, "good.json", R"({"A": "Text A", "B": "Ünïcode"})")));
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.text("B"), QString::fromUtf8("Ünïcode"));

    const std::vector<std::pair<const char*, QByteArray>> bad = {
        {"array.json", "[\"A\"]"},
        {"broken.json", "{\"A\": \"x\""},
        {"number.json", "{\"A\": 1}"},
        {"binary.json", QByteArray("\xff\xfe\x00\x01", 4)},
    };
    for (const auto& [name, contents] : bad) {
        test::LogCapture capture;
        EXPECT_FALSE(table.load(writeFile(dir, name, contents))) << name;
        EXPECT_FALSE(capture.lines().empty()) << name;
        EXPECT_EQ(table.text("A"), "Text A") << name;
    }
    EXPECT_FALSE(table.load(dir.filePath("missing.json")));
    EXPECT_EQ(table.count(), 2);
}

TEST(ImageAsset, FindsSvgAndPngByName)
{
    EXPECT_EQ(ImageAsset::path("pairing_code"), ":/images/pairing_code.svg");
    EXPECT_EQ(ImageAsset::path("picture_default"), ":/images/picture_default.png");

    const QImage svg = ImageAsset::image("pairing_code");
    ASSERT_FALSE(svg.isNull());
    EXPECT_EQ(svg.size(), QSize(24, 24));
    EXPECT_EQ(ImageAsset::image("pairing_code", {48, 48}).size(), QSize(48, 48));
    // The drawing reaches the picture: the frame's stroke is opaque at its edge.
    EXPECT_GT(qAlpha(svg.pixel(2, 12)), 0);

    const QImage png = ImageAsset::image("picture_default");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(32, 24));
    EXPECT_EQ(ImageAsset::pixmap("picture_default", {16, 12}).size(), QSize(16, 12));
}

TEST(ImageAsset, UnknownOrUnsafeNamesGiveANullImage)
{
    for (const QString name : {"no_such_image", "", "../localization/en", "pairing_code.svg", "images/pairing_code",
                                "pairing code"}) {
        test::LogCapture capture;
        EXPECT_TRUE(ImageAsset::path(name).isEmpty()) << name.toStdString();
        EXPECT_TRUE(ImageAsset::image(name).isNull()) << name.toStdString();
        EXPECT_TRUE(capture.contains("[ImageAsset] no image named")) << name.toStdString();
    }
}
