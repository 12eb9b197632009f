// The Debian package as scripts/package makes it (CPack from this build): the installed files under /usr,
// and dependencies that cover the libraries the programs link (from dpkg-shlibdeps) and those the program
// loads itself on first use, which no linker records.

#include "platform/foundation/ApplicationIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lc;

namespace {

QString run(const QString& program, const QStringList& arguments, int* status = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(300000);
    if (status)
        *status = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

} // namespace

TEST(DebianPackage, HoldsTheInstalledFilesAndDependsOnWhatTheProgramLoads)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty())
        << "dpkg-shlibdeps (Debian package dpkg-dev) computes the package's dependencies";
    QTemporaryDir out;
    int status = -1;
    const QString said = run(QStringLiteral("cpack"),
                             {"-G", "DEB", "--config", LC_BINARY_DIR "/CPackConfig.cmake", "-B", out.path()}, &status);
    ASSERT_EQ(status, 0) << said.toStdString();
    const QStringList packages = QDir(out.path()).entryList({"lumacaster2_*.deb"}, QDir::Files);
    ASSERT_EQ(packages.size(), 1) << said.toStdString();
    const QString deb = out.path() + "/" + packages.front();
    EXPECT_EQ(packages.front(), QStringLiteral("lumacaster2_%1_amd64.deb").arg(LC_APP_VERSION));

    const QString id = QString::fromLatin1(ApplicationIdentity::kId);
    const QString contents = run(QStringLiteral("dpkg-deb"), {"--contents", deb});
    for (const QString& file : {QStringLiteral("./usr/bin/lumacaster2"), QStringLiteral("./usr/bin/lumacaster2-audio-host"),
                                QStringLiteral("./usr/lib/lumacaster2/lumacaster2-camera-extension"),
                                QStringLiteral("./usr/lib/lumacaster2/Lumacaster2Speakers.so"),
                                QStringLiteral("./usr/lib/lumacaster2/Lumacaster2Microphone.so"),
                                "./usr/share/applications/" + id + ".desktop", "./usr/share/metainfo/" + id + ".metainfo.xml",
                                "./usr/share/icons/hicolor/scalable/apps/" + id + ".svg",
                                "./usr/share/icons/hicolor/48x48/apps/" + id + ".png"})
        EXPECT_TRUE(contents.contains(QRegularExpression(" " + QRegularExpression::escape(file) + "$", QRegularExpression::MultilineOption)))
            << file.toStdString();
    // Stripped: the program is a fraction of the build's, which carries its debugging sections.
    const QRegularExpressionMatch program =
        QRegularExpression(R"((\d+) \S+ \S+ \./usr/bin/lumacaster2$)", QRegularExpression::MultilineOption).match(contents);
    ASSERT_TRUE(program.hasMatch()) << contents.toStdString();
    EXPECT_LT(program.captured(1).toLongLong(), QFileInfo(LC_BINARY_DIR "/src/app/lumacaster2").size() / 2);

    const QString depends = run(QStringLiteral("dpkg-deb"), {"--field", deb, "Depends"});
    // Linked: the toolkit and the C++ runtime, with the versions dpkg-shlibdeps found.
    for (const char* linked : {"libqt6widgets6 (>=", "libqt6network6 (>=", "libstdc++6 (>="})
        EXPECT_TRUE(depends.contains(QLatin1String(linked))) << linked << " in " << depends.toStdString();
    // Loaded on first use, and the pipelines' plugins.
    for (const char* loaded : {"libavcodec59", "libgstreamer1.0-0", "libpipewire-0.3-0", "libpulse0", "libzip4",
                               "libavahi-client3", "libcpp-httplib0.11", "libqt6svg6", "libxcomposite1",
                               "gstreamer1.0-plugins-bad", "gstreamer1.0-nice"})
        EXPECT_TRUE(depends.contains(QLatin1String(loaded))) << loaded << " in " << depends.toStdString();
}
