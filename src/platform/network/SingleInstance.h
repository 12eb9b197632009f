#pragma once

// One running program per user session. The first launch listens on a local socket in the session's
// runtime folder (private to the user); a later launch finds it there, asks it to show itself and ends.
// A launch from the desktop's menu hands over the token the desktop gave it (the startup id on X11, the
// activation token on Wayland), with which the running program may take the focus and end the launch
// feedback. The socket file is the user's alone, and the running program also checks that whoever
// connects is the same user.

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

    // The longest launch token handed over; a longer one, or one with blanks or control characters, is
    // left out (the running program is still asked to show itself).
    static constexpr int kMaxTokenLength = 512;

    // True when this process is now the one instance: `onAnotherLaunch` then runs on the main thread each
    // time a later launch asks, with that launch's token (empty when it had none). False when another
    // instance of this user answered and was asked to show itself, given `launchToken`. When no socket
    // can be made the program runs anyway (true, with a warning).
    bool claim(std::function<void(const QString& launchToken)> onAnotherLaunch, const QString& launchToken = {});

    QString socketPath() const { return path_; }

private:
    bool askRunningInstance(const QString& launchToken);
    void answer(QLocalSocket* socket);

    QString path_;
    QLocalServer server_;
    std::function<void(const QString&)> onAnotherLaunch_;
};

} // namespace lc
