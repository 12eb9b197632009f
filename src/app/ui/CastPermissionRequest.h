#pragma once

// Carries out the moderator's admission of a cast (CastPermissionFlow) for a casting window: it listens
// for the board's answers and the end of the wait for the previous cast, shows the waiting sheet and the
// refusal alerts on the window, and calls the window back to send, start and close. The screen-cast
// windows and the camera window each hold one. Main thread.

#include "app/ui/AlertSheet.h"
#include "app/ui/CastPermissionFlow.h"
#include "app/ui/WaitPermissionSheet.h"
#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QPointer>

class QDialog;

namespace lc {

// What the request needs of its window.
class CastPermissionHost {
public:
    virtual ~CastPermissionHost() = default;
    virtual void sendCastRequest() = 0;
    virtual void sendCastRequestCancel() = 0;
    // The moderator approved: the window starts its cast.
    virtual void startCast() = 0;
    // Presents a sheet over the cast window; its end comes back through castSheetEnded().
    virtual void presentCastSheet(QDialog* sheet) = 0;
    virtual void closeCastWindow() = 0;
    // The main window's toolbar is disabled while a sheet of the cast asks something.
    virtual void setMainToolbarEnabled(bool enabled) = 0;
};

class CastPermissionRequest : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCastRequestFeedbackName = "castRequestFeedbackName";
    static constexpr const char* kCastRequestForbid = "castRequestForbid";
    static constexpr const char* kCastRequestApprove = "castRequestApprove";
    static constexpr const char* kCastRequestDeny = "castRequestDeny";
    static constexpr const char* kCastRequestCancel = "castRequestCancel";
    static constexpr const char* kUpdateDoNotDisturb = "updateDoNotDisturb";
    static constexpr const char* kStopScreenMirror = "stopScreenMirror";

    // How the log lines name the window: `name` in the "[Category]" lines ("screen", "camera", ...),
    // `logTag` in the window's own.
    struct Naming {
        const char* name;
        const char* logTag;
    };

    CastPermissionRequest(CastPermissionHost& host, bool postsStopScreenMirrorOnDeny, Naming naming);
    ~CastPermissionRequest() override;

    // The window's view loaded: sends the request, or waits for the previous cast's close.
    void load();
    // The board confirmed the close of the previous cast ("webrtc" "close"); the ten-second time-out
    // comes as "webRTCColoseTimeout" by itself.
    void previousCastClosed();
    // The board reports that it cannot play the cast content: the request's pending answers end and
    // the failure alert is shown (its button closes the window).
    void contentFailed();
    // Every observation ends (the window closes).
    void stop();

    const CastPermissionFlow& flow() const { return flow_; }
    WaitPermissionSheet* waitPermissionSheet() const { return waitPermissionSheet_; }

    // Whether a message sheet of the cast closes the window, by how it ended.
    static bool closesWindow(RequestType request, ConfirmType confirm);

private:
    void handle(CastPermissionEvent event, const CastPermissionInput& input = {});
    void carryOut(CastPermissionEffects effects, const QString& name, const QString& category);
    void showAlert(const QString& description, RequestType request, bool disablesToolbar);

    CastPermissionHost& host_;
    Naming naming_;
    CastPermissionFlow flow_;
    Observations observations_;
    QPointer<WaitPermissionSheet> waitPermissionSheet_;
};

} // namespace lc
