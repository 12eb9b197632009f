#pragma once

// What the content chooser offers: from a fresh listing of the screen source, one item per display
// (named by its monitor, with a picture of it) plus the extended display exactly once (the live
// extended display when it exists, else a placeholder with id 0, marked unavailable with the reason
// where the desktop cannot add one), or one item per window large enough to share (named
// "Application: Title", with its picture and the application's icon from its desktop entry). Where the desktop lists no windows (a Wayland session, where the desktop's own dialog
// picks what is shared), the Windows tab offers one item that leaves the choice to that dialog.
//
// Builds run one at a time: a build asked for while another is under way replaces it, and only the
// newest one reports, with the whole list, so a list never holds an item twice.

#include "app/core/MirrorContent.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace lc {

class ScreenRecorder;
struct CaptureWindow;

class MirrorContentLoader : public QObject {
    Q_OBJECT
public:
    // The longest side of a picture.
    static constexpr int kThumbnailSide = 360;
    // Windows this size or smaller (in either direction) are not offered.
    static constexpr int kMinimumWindowSide = 50;
    // The id of the Windows-tab item of desktops that choose the window themselves.
    static constexpr quint32 kDesktopChoosesWindowID = 0;

    explicit MirrorContentLoader(std::shared_ptr<ScreenRecorder> recorder, QObject* parent = nullptr);
    ~MirrorContentLoader() override;

    // Lists the content of `tab` anew; `done` runs on the main thread with the items, unless a later
    // load() replaced this one or the loader is gone.
    void load(MirrorContentType tab, std::function<void(QList<MirrorContent>)> done);
    // A build is under way.
    bool isLoading() const { return pending_ != 0; }
    const std::shared_ptr<ScreenRecorder>& recorder() const { return recorder_; }

    // The item's label for a window: "Application: Title", or "Application: <id>" without a title.
    static QString windowLabel(const CaptureWindow& window);

private:
    std::shared_ptr<ScreenRecorder> recorder_;
    quint64 generation_ = 0;
    quint64 pending_ = 0;
};

} // namespace lc
