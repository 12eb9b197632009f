// Entry of every test program: an isolated home and XDG folders, a Qt application, then GoogleTest.

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char* argv[])
{
    // Nothing a test writes may reach the real profile: settings, logs, data and downloads go here.
    QTemporaryDir home(QDir::tempPath() + "/lumacaster2-test-XXXXXX");
    const QByteArray root = home.path().toUtf8();
    setenv("HOME", root.constData(), 1);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(variable, (root + "/" + QByteArray(variable).mid(4).toLower()).constData(), 1);
    // Nor the desktop's sound server: tests that need one start a private PipeWire and point here to it.
    setenv("PULSE_SERVER", "unix:/nonexistent/lumacaster2-test/pulse/native", 1);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumacaster2");
    QApplication::setOrganizationName("Lumacaster2");
    lc::Log::setupConsoleOnly();
    // Code that belongs to the main thread and runs elsewhere stops the test where it happens.
    lc::MainQueue::setThreadAssertionsFatal(true);
    lc::Log::logger().set_level(spdlog::level::warn);
    return RUN_ALL_TESTS();
}
