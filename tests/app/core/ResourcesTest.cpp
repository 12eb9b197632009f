#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "platform/foundation/AppFolders.h"

#include "SuiteAudit.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace lc;
using lc::test::writeFile;

namespace {

// The cached drawings of one asset at one size: file names in the cache folder.
QStringList cachedDrawings(const QString& stem)
{
    return QDir(AppFolders::cache() + "/images").entryList({stem + "*"}, QDir::Files);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void overwrite(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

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
    const test::MissingTextsExpected missing;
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
    EXPECT_EQ(ImageAsset::path("kept_as_png"), ":/images/kept_as_png.png");

    const QImage svg = ImageAsset::image("pairing_code");
    ASSERT_FALSE(svg.isNull());
    EXPECT_EQ(svg.size(), QSize(24, 24));
    EXPECT_EQ(ImageAsset::image("pairing_code", {48, 48}).size(), QSize(48, 48));
    // The drawing reaches the picture: the frame's stroke is opaque at its edge.
    EXPECT_GT(qAlpha(svg.pixel(2, 12)), 0);

    const QImage png = ImageAsset::image("kept_as_png");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(32, 24));
    EXPECT_EQ(ImageAsset::pixmap("kept_as_png", {16, 12}).size(), QSize(16, 12));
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

TEST(ImageAsset, TheNaturalSizeIsTheSizeOfTheDrawingWithoutASize)
{
    const QStringList pictures = QDir(":/images").entryList(QDir::Files);
    ASSERT_GT(pictures.size(), 100);
    for (const QString& file : pictures) {
        const QString name = QFileInfo(file).completeBaseName();
        const QImage drawn = ImageAsset::image(name);
        ASSERT_FALSE(drawn.isNull()) << file.toStdString();
        EXPECT_EQ(ImageAsset::naturalSize(name), drawn.size()) << file.toStdString();
    }
    test::LogCapture capture;
    EXPECT_TRUE(ImageAsset::naturalSize("no_such_image").isEmpty());
    EXPECT_TRUE(ImageAsset::naturalSize("../localization/en").isEmpty());
}

TEST(ImageAsset, SvgDrawingsAreKeptInTheCacheReadBackAndDrawnAnewWhenSpoilt)
{
    const QSize size(37, 29); // a size no screen asks for, so no other test has drawn it
    const QString stem = "pairing_code-37x29-";
    const QString folder = AppFolders::cache() + "/images";
    for (const QString& name : cachedDrawings(stem))
        QFile::remove(folder + "/" + name);

    // Drawn, then kept: private, the 16-byte head and every pixel.
    const QImage drawn = ImageAsset::image("pairing_code", size);
    ASSERT_EQ(drawn.size(), size);
    ASSERT_EQ(cachedDrawings(stem).size(), 1);
    const QString cached = folder + "/" + cachedDrawings(stem).first();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(cached).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QByteArray kept = readAll(cached);
    ASSERT_EQ(kept.size(), 16 + 37 * 29 * 4);

    // Read back, not drawn again: pixels changed in the file come back as they are.
    QByteArray painted = kept;
    const quint32 red = qRgba(255, 0, 0, 255);
    for (qsizetype at = 16; at < painted.size(); at += 4)
        std::memcpy(painted.data() + at, &red, 4);
    overwrite(cached, painted);
    const QImage read = ImageAsset::image("pairing_code", size);
    ASSERT_EQ(read.size(), size);
    EXPECT_EQ(read.pixel(0, 0), red);
    EXPECT_EQ(read.pixel(36, 28), red);

    // A spoilt file (short, wrong head, wrong size in the head) is drawn anew and replaced.
    QByteArray otherSize = kept;
    const quint32 wide = 38;
    std::memcpy(otherSize.data() + 8, &wide, 4);
    const std::vector<std::pair<const char*, QByteArray>> spoilt = {
        {"cut short", kept.left(kept.size() - 1)},
        {"empty", QByteArray()},
        {"another mark", QByteArray("XXXXXXXX") + kept.mid(8)},
        {"another size", otherSize},
    };
    for (const auto& [what, contents] : spoilt) {
        overwrite(cached, contents);
        test::LogCapture capture;
        const QImage again = ImageAsset::image("pairing_code", size);
        EXPECT_TRUE(capture.contains("[ImageAsset] drawing pairing_code anew")) << what;
        EXPECT_EQ(again, drawn) << what;
        EXPECT_EQ(readAll(cached), kept) << what;
    }

    // The drawing of an earlier version of the asset goes when this one is drawn; other sizes stay.
    const QString earlier = folder + "/" + stem + "0123456789abcdef0123456789abcdef.argb";
    overwrite(earlier, kept);
    ASSERT_FALSE(ImageAsset::image("pairing_code", {41, 29}).isNull());
    QFile::remove(cached);
    EXPECT_EQ(ImageAsset::image("pairing_code", size), drawn);
    EXPECT_EQ(cachedDrawings(stem), QStringList{QFileInfo(cached).fileName()});
    EXPECT_EQ(cachedDrawings("pairing_code-41x29-").size(), 1);

    // At its natural size a drawing is not kept.
    const int before = static_cast<int>(QDir(folder).entryList(QDir::Files).size());
    EXPECT_FALSE(ImageAsset::image("refresh_normal").isNull());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), before);
}
