#pragma once

// The life every cast window shares (the screen windows, the camera window, the camera still and the
// media windows), from the first showing to the end: the moderator's admission when the window asks
// for it (CastPermissionRequest, answered through the CastPermissionHost calls), the top-level window
// watched for its close, and one end however the cast ends: the board's "closeCastView" or
// "StopCallUp", a sheet whose answer ends it, the user closing the window, or the program quitting.
// The end runs the window's own part (endCast()) once, leaves no active feature, brings the main
// window back with its toolbar enabled and has the home page refresh its feature buttons; a close by
// the user also ends the home page's wait for the window. Each window gives its Role and does only
// what is its own. Main thread.

#include "app/ui/AlertSheet.h"
#include "app/ui/CastPermissionRequest.h"
#include "app/ui/ViewController.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>

namespace lc {

class CastWindowController : public ViewController, public CastPermissionHost {
    Q_OBJECT
public:
    // What every cast window needs of the application around it; the shell fills it.
    struct Environment {
        std::function<void(bool enabled)> setMainToolbarEnabled;
        std::function<void()> showMainWindow;
    };
    static Environment& environment();

    static constexpr const char* kUpdateFeatureButton = "updateFeatureButton";

    ~CastWindowController() override;

    // CastPermissionHost, as every cast window answers it.
    void sendCastRequestCancel() override;
    void presentCastSheet(QDialog* sheet) override;
    void closeCastWindow() override;
    void setMainToolbarEnabled(bool enabled) override;

    // "closeCastView" and "StopCallUp": the cast ends now and the window closes on the next turn.
    void closeView();

    const CastPermissionRequest& permission() const { return permission_; }
    bool isClosed() const { return closed_; }

protected:
    struct Role {
        // How the log lines name the window: "screen", "camera", "image", "video"; and the tag of its
        // own lines.
        const char* name;
        const char* logTag;
        // The screen windows tell the home page that a denied cast is over; the others do not.
        bool postsStopScreenMirrorOnDeny = false;
    };
    CastWindowController(const Role& role, QWidget* parent);

    // The first showing: the window builds what it needs and asks the moderator (permission_.load())
    // unless it starts without asking. The close notifications and the board's messages are observed
    // before it runs.
    virtual void viewDidLoad() {}
    // Every showing.
    virtual void viewDidAppear() {}
    // A board message ("ReceiveSocketMessage") while the window is open.
    virtual void handle(const QVariantMap& message);
    // The window's own end of the cast (its capture, what the board is told); runs once, after every
    // observation of the window has ended.
    virtual void endCast() = 0;
    // Whether an alert of the cast, as it ended, ends the cast.
    virtual bool alertEndsCast(const AlertSheet& alert) const;

    // Follows `top`, the window the controller is shown in, for its close.
    void watchWindow(QWidget* top);
    // Ends the cast without closing the window: the end of closeView() and of the window's close,
    // without the main window and the home page's refresh. The concrete windows' destructors call it
    // too, so that a window destroyed without closing (the program quits) still ends its cast while
    // its own end can still run.
    void endNow();
    // Gives the window to `next` (the still and the live camera take turns in one window): this
    // controller stops following it and stops observing; what it must end it ends before.
    void handOverWindow(QWidget* next);

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dismissViewController(QDialog* sheet) override;

    CastPermissionRequest permission_;
    Observations observations_;
    QPointer<QWidget> topLevel_;
    bool loaded_ = false;
    bool closed_ = false;

private:
    void windowWillClose();
    static void showMainWindowSoon();

    Role role_;
};

} // namespace lc
