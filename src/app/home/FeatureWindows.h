#pragma once

// The windows and pages that the home page opens but that live in their own folders (casting the
// screen or the camera, viewing the board, casting images and videos, the shared files, the board's
// camera and microphone, main control): the home page cannot include them, so the shell wires one maker
// that makes them all. A null answer means the window cannot be made: the home page then says so
// instead of doing nothing.

#include "app/core/FeatureCategory.h"

#include <QString>

class QDialog;
class QWidget;

namespace lc {

class FeatureWindows {
public:
    virtual ~FeatureWindows() = default;
    // The content of a feature's own window; `mediaType` is "image", "video" or empty.
    virtual QWidget* makeFeatureContent(FeatureCategory category, const QString& mediaType) = 0;
    // Pages that take the home page's place in the main window.
    virtual QWidget* makeShareMediaPage() = 0;
    virtual QWidget* makeBYOMPage() = 0;
    virtual QWidget* makeMainControlPage(bool isHost) = 0;
    // The sheet that lists the displays and windows to cast.
    virtual QDialog* makeMirrorContentSelectSheet() = 0;
    // Whether the window of `category` exists, asked before the user picks files for it.
    virtual bool hasFeatureWindow(FeatureCategory category) = 0;
    // Lets the user pick image or video files; posts "imageDidSelected", "videoDidSelected" or
    // "mediaSelectCancel" before it returns.
    virtual void openMediaPanel(FeatureCategory category) = 0;
};

} // namespace lc
