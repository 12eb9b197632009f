#include "app/core/MediaPickers.h"

#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <QFileDialog>

namespace lc {
namespace {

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
    return {QStringLiteral("Choose a image file"), {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")}};
}

MediaPickers::Panel MediaPickers::videoPanel()
{
    return {QStringLiteral("Choose a video file"), {QStringLiteral("webm"), QStringLiteral("mp4"), QStringLiteral("mov")}};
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
    QFileDialog dialog(nullptr, panel.title);
    dialog.setObjectName(QStringLiteral("MediaPickerPanel"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The same dialog on every desktop, and one tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList patterns;
    for (const QString& type : panel.allowedFileTypes)
        patterns << QStringLiteral("*.") + type;
    dialog.setNameFilter(patterns.join(' '));
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

} // namespace lc
