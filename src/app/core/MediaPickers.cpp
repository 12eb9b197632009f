#include "app/core/MediaPickers.h"

#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include "app/core/Localization.h"
#include "platform/system/FileChooserPortal.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace lc {
namespace {

// The user's folder of pictures or videos (XDG user dirs), or the home folder where it does not exist.
QString userFolder(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

struct Kind {
    MediaPickers::Panel panel;
    const char* mediaType;
    QStringList HomeManger::*list;
    qint64 HomeManger::*index;
    QStringList HomeManger::*lastList;
    qint64 HomeManger::*lastIndex;
    const char* confirmed;
};

Kind imageKind()
{
    return {MediaPickers::imagePanel(), "image", &HomeManger::imageListArray, &HomeManger::imageListIndex,
            &HomeManger::lastImageListArray, &HomeManger::lastImageListIndex, MediaPickers::kImageDidSelected};
}

Kind videoKind()
{
    return {MediaPickers::videoPanel(), "video", &HomeManger::videoListArray, &HomeManger::videoListIndex,
            &HomeManger::lastVideoListArray, &HomeManger::lastVideoListIndex, MediaPickers::kVideoDidSelected};
}

void pick(const Kind& kind)
{
    MediaPickers::Environment& environment = MediaPickers::environment();
    if (!environment.isWebServerRunning || !environment.initWebServer || !environment.removeAllMedia
        || !environment.addMedia) {
        LC_LOG_WARN("[MediaPickers] no media registry is wired; the {} picker does nothing", kind.mediaType);
        return;
    }
    if (!environment.isWebServerRunning())
        environment.initWebServer();
    const std::optional<QStringList> chosen = environment.runPanel(kind.panel);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (!chosen) {
        center.post(QString::fromLatin1(MediaPickers::kMediaSelectCancel));
        return;
    }
    environment.removeAllMedia();
    HomeManger& home = HomeManger::shared();
    home.*kind.list = {};
    for (const QString& path : *chosen) {
        (home.*kind.list) << environment.addMedia(path, QString::fromLatin1(kind.mediaType));
        home.*kind.index = 0;
    }
    home.*kind.lastList = home.*kind.list;
    home.*kind.lastIndex = home.*kind.index;
    center.post(QString::fromLatin1(kind.confirmed));
}

} // namespace

MediaPickers::Environment& MediaPickers::environment()
{
    static Environment environment{.isWebServerRunning = {},
                                   .initWebServer = {},
                                   .removeAllMedia = {},
                                   .addMedia = {},
                                   .runPanel = runFileDialog};
    return environment;
}

MediaPickers::Panel MediaPickers::imagePanel()
{
    return {QStringLiteral("Choose an image file"), {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")},
            Localization::localized(QStringLiteral("MediaPickerImagesFilter")), userFolder(QStandardPaths::PicturesLocation)};
}

MediaPickers::Panel MediaPickers::videoPanel()
{
    return {QStringLiteral("Choose a video file"), {QStringLiteral("webm"), QStringLiteral("mp4"), QStringLiteral("mov")},
            Localization::localized(QStringLiteral("MediaPickerVideosFilter")), userFolder(QStandardPaths::MoviesLocation)};
}

void MediaPickers::openImagePanel()
{
    pick(imageKind());
}

void MediaPickers::openVideoPanel()
{
    pick(videoKind());
}

std::optional<QStringList> MediaPickers::runFileDialog(const Panel& panel)
{
    static FileChooserPortal portal;
    if (portal.isAvailable()) {
        QWidget* parent = QApplication::activeWindow();
        QStringList patterns;
        for (const QString& type : panel.allowedFileTypes)
            patterns << QStringLiteral("*.") + type;
        const FileChooserPortal::Outcome outcome = portal.openFiles(
            {panel.title, FileChooserPortal::parentWindowName(parent ? parent->winId() : 0), panel.folder,
             panel.filterName, patterns, true});
        if (outcome.kind == FileChooserPortal::Outcome::Kind::chosen)
            return outcome.files;
        if (outcome.kind == FileChooserPortal::Outcome::Kind::cancelled)
            return std::nullopt;
        LC_LOG_WARN("[MediaPickers] the desktop's file chooser failed ({}); showing this program's own", outcome.error);
    }
    return runOwnFileDialog(panel);
}

std::optional<QStringList> MediaPickers::runOwnFileDialog(const Panel& panel)
{
    QFileDialog dialog(QApplication::activeWindow(), panel.title);
    dialog.setObjectName(QStringLiteral("MediaPickerPanel"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The same dialog on every desktop without a portal, and one tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList patterns;
    for (const QString& type : panel.allowedFileTypes)
        patterns << QStringLiteral("*.") + type;
    dialog.setNameFilter(QStringLiteral("%1 (%2)").arg(panel.filterName, patterns.join(' ')));
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    dialog.setDirectory(panel.folder);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

} // namespace lc
