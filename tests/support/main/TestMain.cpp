// Entry of every test program: an isolated home and XDG folders, a Qt application, then GoogleTest.

#include "SuiteAudit.h"

#include "platform/foundation/MainQueue.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    // Nothing a test writes may reach the real profile: settings, logs, data and downloads go here. A run
    // that checks for leaked secrets afterwards keeps the folder (scripts/lib/test-sandbox).
    const QString keptRoot = lc::test::keptProfileRoot();
    if (!keptRoot.isEmpty())
        QDir().mkpath(keptRoot);
    QTemporaryDir home((keptRoot.isEmpty() ? QDir::tempPath() : keptRoot) + "/lumacaster2-test-XXXXXX");
    if (!home.isValid()) {
        std::fprintf(stderr, "no private home folder: %s\n", qPrintable(home.errorString()));
        return 1;
    }
    home.setAutoRemove(keptRoot.isEmpty());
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
    lc::test::installTestLogging();
    // Code that belongs to the main thread and runs elsewhere stops the test where it happens.
    lc::MainQueue::setThreadAssertionsFatal(true);
    return RUN_ALL_TESTS();
}
