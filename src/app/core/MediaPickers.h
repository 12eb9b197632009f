#pragma once

// The image and video pickers: the user chooses files in an open panel, each chosen file is registered
// with the embedded web server's media registry so the board can fetch it, the served addresses are
// kept in HomeManger, and the outcome is announced by notification. Main thread; the panel is modal.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lc {

class MediaPickers {
public:
    static constexpr const char* kImageDidSelected = "imageDidSelected";
    static constexpr const char* kVideoDidSelected = "videoDidSelected";
    static constexpr const char* kMediaSelectCancel = "mediaSelectCancel";

    struct Panel {
        QString title;
        QStringList allowedFileTypes; // extensions without the dot, in order
        QString filterName;           // the kind of file, as the dialog's filter names it
        QString folder;               // where the dialog opens: the user's pictures or videos
    };

    // What the pickers reach outside the core: the media registry of the embedded web server, and the
    // panel itself. The shell wires the registry; without it the pickers log and do nothing.
    struct Environment {
        std::function<bool()> isWebServerRunning;
        std::function<void()> initWebServer;
        // Empties the served files and the served screenshots.
        std::function<void()> removeAllMedia;
        // Registers `path` as "image" or "video" and returns its served address.
        std::function<QString(const QString& path, const QString& type)> addMedia;
        // The chosen files, or none when the user cancelled.
        std::function<std::optional<QStringList>(const Panel& panel)> runPanel;
    };
    static Environment& environment();

    static void openImagePanel();
    static void openVideoPanel();

    static Panel imagePanel();
    static Panel videoPanel();
    // The desktop's own dialog through the file-chooser portal where the desktop offers one, else a file
    // dialog of this program in its colours; modal, with the panel's title, folder and file types, several
    // files at once.
    static std::optional<QStringList> runFileDialog(const Panel& panel);
    // The dialog of this program alone.
    static std::optional<QStringList> runOwnFileDialog(const Panel& panel);
};

} // namespace lc
