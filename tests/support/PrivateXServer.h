#pragma once

// An X server of the test's own (Xvfb on a free display number), so that tests posting keys and pointer
// events run side by side without moving each other's pointer or stealing each other's keyboard focus.

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace lc::test {

class PrivateXServer {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;

    // `extraArguments` go to Xvfb as they are ("-extension", "XTEST" starts it without XTEST); the screen
    // is `screenSize` pixels (a small laptop's 1024 x 600, say).
    explicit PrivateXServer(QStringList extraArguments = {}, QSize screenSize = QSize(kWidth, kHeight));
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Starts the server and waits until it reports its display number. False when there is no Xvfb.
    bool start();
    // ":N" once started.
    QString display() const { return display_; }
    // Environment for tools run against this server (DISPLAY set).
    QProcessEnvironment environment() const;
    QSize screenSize() const { return screenSize_; }
    // Kills the server at once, as a session's end does, and waits until it is gone.
    void kill();

private:
    QStringList extraArguments_;
    QSize screenSize_;
    QProcess process_;
    QString display_;
};

// Waits until an X server started with "-displayfd 1" writes the display number it chose (once it
// accepts clients): ":N", or empty when it ended or said nothing in time.
QString waitForReportedDisplay(QProcess& server);
// This process's environment with DISPLAY naming `display`.
QProcessEnvironment environmentWithDisplay(const QString& display);

// Runs an X tool against `server` and returns its standard output; none when it failed.
std::optional<QString> runXTool(const PrivateXServer& server, const QString& program, const QStringList& arguments);

} // namespace lc::test
