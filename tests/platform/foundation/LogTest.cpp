#include "platform/foundation/Log.h"
#include "FileModes.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lc;

TEST(Log, DailyFileCarriesComponentFileFunctionAndLine)
{
    QTemporaryDir dir;
    Log::setup(dir.path().toStdString() + "/logs");
    const int line = __LINE__ + 1;
    LC_LOG_INFO("[SocketManager] send hi {}", QString("failure"));
    Log::flush();

    const QStringList files = QDir(dir.path() + "/logs").entryList({"Lumacaster2_*.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(dir.path() + "/logs/" + files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("[SocketManager] send hi failure"));
    EXPECT_TRUE(text.contains(QString("LogTest.cpp:TestBody:%1").arg(line))) << text.toStdString();
    Log::setupConsoleOnly();
    Log::logger().set_level(spdlog::level::warn);
}

TEST(Log, TheFileFollowsWithinSecondsWithoutAWarning)
{
    QTemporaryDir dir;
    Log::setup(dir.path().toStdString() + "/logs");
    LC_LOG_INFO("[Log] an ordinary line");
    // No flush here and no warning: the periodic flush alone must bring the line to the file.
    const auto fileText = [&] {
        const QStringList files = QDir(dir.path() + "/logs").entryList({"Lumacaster2_*.log"}, QDir::Files);
        QFile file(dir.path() + "/logs/" + files.value(0));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    EXPECT_TRUE(test::waitUntil([&] { return fileText().contains("[Log] an ordinary line"); }, 10000));
    Log::setupConsoleOnly();
    Log::logger().set_level(spdlog::level::warn);
}

TEST(Log, DefaultFolderIsTheXdgStateFolder)
{
    EXPECT_EQ(QString::fromStdString(Log::defaultDirectory().string()),
              qEnvironmentVariable("XDG_STATE_HOME") + "/Lumacaster2");
}

TEST(Log, CaptureSeesEveryLevel)
{
    test::LogCapture capture;
    LC_LOG_DEBUG("[A] debug {}", 1);
    LC_LOG_ERROR("[A] error {}", 2);
    EXPECT_TRUE(capture.contains("[A] debug 1"));
    EXPECT_TRUE(capture.contains("[A] error 2"));
}

TEST(Log, TheFolderAndTheDailyFileAreOwnerOnlyWhateverTheUmask)
{
    for (const mode_t mask : {mode_t{0000}, mode_t{0022}}) {
        SCOPED_TRACE(test::octal(static_cast<int>(mask)).toStdString());
        QTemporaryDir dir;
        test::UmaskScope scope(mask);
        Log::setup(dir.path().toStdString() + "/state/Lumacaster2");
        LC_LOG_WARN("[LogTest] written");
        Log::flush();
        EXPECT_EQ(test::octal(test::modeOf(dir.path() + "/state")), "0700");
        EXPECT_EQ(test::octal(test::modeOf(dir.path() + "/state/Lumacaster2")), "0700");
        const QStringList files = QDir(dir.path() + "/state/Lumacaster2").entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(test::octal(test::modeOf(dir.path() + "/state/Lumacaster2/" + files.first())), "0600");
        Log::setupConsoleOnly();
        Log::logger().set_level(spdlog::level::warn);
    }
}

TEST(Log, SecretsAreMaskedInEveryLineAndEverySink)
{
    QTemporaryDir dir;
    Log::forgetSecrets();
    Log::addSecret("0123456789abcdef");
    Log::addSecret("0123456789abcdef-longer");
    Log::addSecret("abc"); // too short to be a secret worth masking
    {
        test::LogCapture capture;
        LC_LOG_INFO("[LogTest] key {} and {} and {}", "0123456789abcdef", "x0123456789abcdef-longery", "abc");
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines().front(), "[LogTest] key [redacted] and x[redacted]y and abc");
    }
    Log::setup(dir.path().toStdString());
    LC_LOG_ERROR("[LogTest] value=0123456789abcdef");
    Log::flush();
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(dir.path() + "/" + files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[LogTest] value=[redacted]")) << text.toStdString();
    EXPECT_FALSE(text.contains("0123456789abcdef"));
    Log::forgetSecrets();
    Log::setupConsoleOnly();
    Log::logger().set_level(spdlog::level::warn);
}
