#pragma once

// Stills of a camera cast, shared by the WebRTC and the TCP camera capture: a request is one-shot and is
// served by the next camera picture, which is written as a JPEG file under a name of its own (a new one
// for every shot, so a picture the board is still fetching is never replaced under it) and announced
// with "imageSaved" ({"imageURL": the file's URL}) on the capture thread. A picture that cannot be
// written is logged and announces nothing; the request ends either way.

#include "platform/media/PixelBuffer.h"

#include <QString>

#include <atomic>

namespace lc {

class CameraStill {
public:
    static constexpr const char* kImageSaved = "imageSaved";
    static constexpr const char* kImageURL = "imageURL";

    enum class Kind {
        preview, // what the camera window shows and casts: in the application's data folder, private
        screen,  // a still for the user: in the Downloads folder
    };

    // Any thread.
    void request(Kind kind);
    bool isRequested(Kind kind) const;
    // The frame path: serves the requests pending, the screen still first.
    void serve(const PixelBuffer& frame);

    // Writes `frame` now; the file's path, or empty.
    static QString write(const PixelBuffer& frame, Kind kind);
    // Removes a preview still that is no longer shown anywhere (a cancelled one, or the one of a window
    // that closed). Stills for the user, in Downloads, are theirs and never removed here.
    static void discard(const QString& path);

private:
    std::atomic<bool> screen_{false};
    std::atomic<bool> preview_{false};
};

} // namespace lc
