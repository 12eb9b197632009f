#pragma once

// The desktop's own file-open dialog through the file-chooser portal (org.freedesktop.portal.FileChooser on
// the session bus), where a desktop offers one: the user picks files in the dialog the desktop draws, and
// gets them back as local paths. Main thread. openFiles() waits for the answer in a local event loop, as a
// modal dialog's exec() does.

#include <QDBusConnection>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace lc {

// The portal's answer to one request, the Response signal of its request object, waited for in `loop`.
class FileChooserResponse : public QObject {
    Q_OBJECT
public:
    std::optional<uint> response;
    QVariantMap results;
    QEventLoop loop;

public slots:
    void onResponse(uint code, const QVariantMap& values);
};

class FileChooserPortal {
public:
    struct Request {
        QString title;
        // The window the dialog belongs to, as the portal names windows ("x11:1a00005"); empty for none.
        QString parentWindow;
        // The folder it opens in.
        QString folder;
        // One filter: its name and its patterns ("*.jpg").
        QString filterName;
        QStringList patterns;
        bool multiple = true;
    };
    struct Outcome {
        enum class Kind { chosen, cancelled, failed };
        Kind kind = Kind::failed;
        QStringList files;
        QString error;
    };

    static constexpr int kAskTimeoutMs = 3000;

    explicit FileChooserPortal(QDBusConnection bus = QDBusConnection::sessionBus()) : bus_(std::move(bus)) {}

    // Whether a portal with a file chooser answers on the bus (asked once, then remembered).
    bool isAvailable();
    Outcome openFiles(const Request& request);
    // The portal's name for the top-level window `windowId` on this desktop; empty where it has none.
    static QString parentWindowName(quintptr windowId);

private:
    QDBusConnection bus_;
    std::optional<bool> available_;
};

} // namespace lc
