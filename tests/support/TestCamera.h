#pragma once

// A camera plugged into the test's PipeWire (lumacaster2-test-camera): one solid colour under a name of
// the test's choice. Starting it plugs the camera in, stopping it (or destroying it) unplugs it. It
// reports how many programs read it, so a test can see a camera released.

#include <QColor>
#include <QProcess>
#include <QSize>
#include <QString>

namespace lc::test {

class TestCamera {
public:
    TestCamera(QString name, QString node, QColor colour, QSize size = QSize(640, 360), int fps = 30);
    ~TestCamera();
    TestCamera(const TestCamera&) = delete;
    TestCamera& operator=(const TestCamera&) = delete;

    // Plugs it in (in the PipeWire of this process's environment); true once PipeWire lists it.
    bool start();
    // Unplugs it and waits until the process has ended.
    void stop();
    // How many programs read it, as it last said; -1 before it said anything.
    int consumers();
    QString output();

    const QString& name() const { return name_; }
    const QString& node() const { return node_; }

private:
    void read();

    QString name_;
    QString node_;
    QColor colour_;
    QSize size_;
    int fps_;
    QProcess process_;
    QByteArray output_;
};

} // namespace lc::test
