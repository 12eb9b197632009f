// The files the desktop knows the program by: the desktop entry and the AppStream metadata pass the
// desktop's own validators, and name what the program is (its identifier, executable, window class and
// version).

#include "DesktopEntryFile.h"

#include "platform/foundation/ApplicationIdentity.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace lc;

namespace {

struct Validation {
    int status = -1;
    QString output;
};

Validation run(const QString& program, const QStringList& arguments)
{
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(program, arguments);
    if (!validator.waitForFinished(60000))
        return {};
    return {validator.exitStatus() == QProcess::NormalExit ? validator.exitCode() : -1,
            QString::fromUtf8(validator.readAll())};
}

// What the tests read of the metadata: the first text and attributes of each element name, and every
// screenshot's picture.
struct Metainfo {
    QHash<QString, QString> text;  // of the elements that hold only text
    QHash<QString, QXmlStreamAttributes> attributes;
    QStringList images;
    bool wellFormed = false;
};

Metainfo readMetainfo()
{
    Metainfo info;
    QFile file(QStringLiteral(LC_METAINFO));
    if (!file.open(QIODevice::ReadOnly))
        return info;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (!info.attributes.contains(name))
            info.attributes.insert(name, xml.attributes());
        if (name == QLatin1String("image")) {
            info.images << xml.readElementText();
        } else if (!info.text.contains(name) && !QStringList{"component", "description", "screenshots", "screenshot", "releases",
                                                              "release", "provides", "recommends", "ul"}
                                                      .contains(name)) {
            info.text.insert(name, xml.readElementText(QXmlStreamReader::IncludeChildElements));
        }
    }
    info.wellFormed = !xml.hasError();
    return info;
}

} // namespace

TEST(DesktopFiles, TheEntryAndTheMetadataPassTheDesktopsValidators)
{
    const Validation entry = run(QStringLiteral("desktop-file-validate"), {QStringLiteral(LC_DESKTOP_ENTRY)});
    EXPECT_EQ(entry.status, 0) << "desktop-file-validate (Debian package desktop-file-utils): " << entry.output.toStdString();
    // Hints are fine; warnings and errors are not.
    EXPECT_FALSE(entry.output.contains(QLatin1String("warning:"))) << entry.output.toStdString();

    const Validation metadata = run(QStringLiteral("appstreamcli"), {"validate", "--no-net", "--explain", LC_METAINFO});
    EXPECT_EQ(metadata.status, 0) << "appstreamcli (Debian package appstream): " << metadata.output.toStdString();
    EXPECT_FALSE(metadata.output.contains(QRegularExpression(QStringLiteral("^[EW]:"), QRegularExpression::MultilineOption)))
        << metadata.output.toStdString();
}

TEST(DesktopFiles, TheEntryNamesTheProgramItsIconAndTheClassOfItsWindows)
{
    // The build names the installed files by the identifier the program reports.
    EXPECT_STREQ(LC_APP_ID, ApplicationIdentity::kId);
    EXPECT_EQ(QFileInfo(QStringLiteral(LC_DESKTOP_ENTRY)).fileName(), QString::fromLatin1(ApplicationIdentity::kId) + ".desktop");

    const test::DesktopEntryFile entry(QStringLiteral(LC_DESKTOP_ENTRY));
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Exec"), "lumacaster2");
    EXPECT_EQ(entry.value("Icon"), QString::fromLatin1(ApplicationIdentity::kId));
    EXPECT_EQ(entry.value("StartupWMClass"), QString::fromLatin1(ApplicationIdentity::kWindowClass));
    EXPECT_EQ(entry.value("StartupNotify"), "true");
    for (const char* key : {"Name", "Comment", "Categories", "Keywords"})
        EXPECT_FALSE(entry.value(key).isEmpty()) << key;
}

TEST(DesktopFiles, TheMetadataDescribesThisVersionOfTheProgram)
{
    const Metainfo info = readMetainfo();
    ASSERT_TRUE(info.wellFormed);
    EXPECT_EQ(info.attributes.value("component").value("type").toString(), "desktop-application");
    EXPECT_EQ(info.text.value("id"), QString::fromLatin1(ApplicationIdentity::kId));
    EXPECT_EQ(info.text.value("launchable"), QString::fromLatin1(ApplicationIdentity::kId) + ".desktop");
    EXPECT_EQ(info.text.value("binary"), "lumacaster2");
    // The newest release, the first listed, is the version this build reports.
    EXPECT_EQ(info.attributes.value("release").value("version").toString(), LC_APP_VERSION);
    EXPECT_FALSE(info.attributes.value("release").value("date").isEmpty());
    EXPECT_EQ(info.attributes.value("content_rating").value("type").toString(), "oars-1.1");

    // Each screenshot is one of the pictures the tests take for the README.
    ASSERT_GE(info.images.size(), 1);
    for (const QString& url : info.images) {
        EXPECT_TRUE(url.startsWith("https://")) << url.toStdString();
        const QString picture = QStringLiteral(LC_SOURCE_DIR "/docs/screenshots/") + QFileInfo(url).fileName();
        EXPECT_TRUE(QFile::exists(picture)) << picture.toStdString();
    }
}
