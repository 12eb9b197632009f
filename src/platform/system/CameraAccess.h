#pragma once

// Asks the desktop whether this program may use the cameras, through the camera portal
// (org.freedesktop.portal.Camera, AccessCamera, on the session bus) where the desktop offers one. The
// portal answers from its own permission store and asks the user only when that holds no answer yet. On
// a desktop without one (no session bus, no portal, no camera interface) nothing stands between a
// program of the user and the cameras: the answer is then `unavailable`, which callers take as allowed.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace lc {

class CameraAccess : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Camera";

    enum class Answer { granted, refused, unavailable };
    // The answer and, for `unavailable`, what was missing.
    using Done = std::function<void(Answer answer, const QString& why)>;

    // The desktop's session bus, reached on the first request; none outside a desktop session.
    explicit CameraAccess(QObject* parent = nullptr);
    CameraAccess(QDBusConnection bus, QObject* parent = nullptr);
    ~CameraAccess() override;

    // Asks once; `done` hears the answer on this thread's event loop, however long the user takes to
    // give it. A request under way is replaced.
    void request(Done done);

    static const char* describe(Answer answer);

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    void listenAt(const QString& requestPath);
    void finish(Answer answer, const QString& why = {});

    std::optional<QDBusConnection> bus_;
    QString requestPath_;
    Done done_;
};

} // namespace lc
