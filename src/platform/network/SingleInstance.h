#pragma once

// One running program per user session. The first launch listens on a local socket in the session's
// runtime folder (private to the user); a later launch finds it there, asks it to show itself and ends.
// The socket file is the user's alone, and the running program also checks that whoever connects is
// the same user.

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <functional>

namespace lc {

class SingleInstance : public QObject {
public:
    // "instance" in the program's private runtime folder (made when missing).
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the one instance: `onAnotherLaunch` then runs on the main thread each
    // time a later launch asks. False when another instance of this user answered and was asked to show
    // itself. When no socket can be made the program runs anyway (true, with a warning).
    bool claim(std::function<void()> onAnotherLaunch);

    QString socketPath() const { return path_; }

private:
    bool askRunningInstance();
    void answer(QLocalSocket* socket);

    QString path_;
    QLocalServer server_;
    std::function<void()> onAnotherLaunch_;
};

} // namespace lc
