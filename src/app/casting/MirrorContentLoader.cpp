#include "app/casting/MirrorContentLoader.h"

#include "app/capture/ScreenRecorder.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "platform/foundation/MainQueue.h"
#include "platform/system/InstalledApplications.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QStandardPaths>

namespace lc {
namespace {

constexpr int kIconSide = 40;
// Pictures big enough for the large tile on a screen of pixel ratio 2.
constexpr QSize kPictureFit{564, 352};
// Drawings stand in for a picture: drawn large enough to stay sharp in a large tile.
constexpr QSize kPlaceholderSize{256, 256};

QString extendName()
{
    return Localization::localized(QStringLiteral("ExtendScreenName"));
}

// Older programs keep their icon in a pixmaps folder, often with its size in the name
// ("mini.xterm_48x48.xpm"); the largest of them.
QIcon legacyPixmap(const QString& name)
{
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        QDir folder(data + QStringLiteral("/pixmaps"));
        const QStringList found = folder.entryList({name + QStringLiteral(".*"), name + QStringLiteral("_*")}, QDir::Files,
                                                   QDir::Name);
        if (!found.isEmpty())
            return QIcon(folder.filePath(found.last()));
    }
    return {};
}

QImage applicationIcon(const CaptureWindow& window)
{
    if (!window.owningApplication)
        return {};
    const std::optional<AppInfo> app = InstalledApplications::resolve(window.owningApplication->bundleIdentifier);
    if (!app || app->icon.isEmpty())
        return {};
    QIcon icon = QFileInfo(app->icon).isAbsolute() ? QIcon(app->icon) : QIcon::fromTheme(app->icon);
    if (icon.isNull())
        icon = legacyPixmap(app->icon);
    if (icon.isNull())
        return {};
    return icon.pixmap(QSize(kIconSide, kIconSide)).toImage();
}

QList<MirrorContent> screenItems(const std::vector<CaptureDisplay>& displays, const std::vector<QImage>& pictures,
                                 const QString& extendUnavailable)
{
    QList<MirrorContent> items;
    bool extendListed = false;
    for (size_t i = 0; i < displays.size(); ++i) {
        const CaptureDisplay& display = displays[i];
        const QImage picture = i < pictures.size() ? pictures[i] : QImage();
        // Our own extended display is offered as the extend item, never as a second one.
        if (display.name == QLatin1String(ScreenRecorder::kExtendedDisplayName)) {
            if (!extendListed)
                items.append(MirrorContent(extendName(), display.displayID, picture, std::nullopt, display.frame.size()));
            extendListed = true;
        } else {
            items.append(MirrorContent(display.name, display.displayID, picture, std::nullopt, display.frame.size()));
        }
    }
    if (!extendListed) {
        const MirrorContent extend(extendName(), 0, ImageAsset::image(QStringLiteral("extend_normal"), kPlaceholderSize));
        items.append(extendUnavailable.isEmpty() ? extend : extend.unavailable(extendUnavailable));
    }
    return items;
}

QList<MirrorContent> windowItems(const std::vector<CaptureWindow>& windows, const std::vector<QImage>& pictures,
                                 bool windowsListed)
{
    QList<MirrorContent> items;
    if (!windowsListed) {
        // The desktop lists no windows and lets the user pick one in its own dialog.
        items.append(MirrorContent(Localization::localized(QStringLiteral("MirrorContentDesktopWindowName")),
                                   MirrorContentLoader::kDesktopChoosesWindowID,
                                   ImageAsset::image(QStringLiteral("mirror_normal"), kPlaceholderSize)));
        return items;
    }
    for (size_t i = 0; i < windows.size(); ++i) {
        const QImage icon = applicationIcon(windows[i]);
        items.append(MirrorContent(ScreenRecorder::windowDisplayName(windows[i]), windows[i].windowID,
                                   i < pictures.size() ? pictures[i] : QImage(),
                                   icon.isNull() ? std::nullopt : std::optional<QImage>(icon), windows[i].frame.size()));
    }
    return items;
}

} // namespace

MirrorContentLoader::MirrorContentLoader(std::shared_ptr<ScreenRecorder> recorder, QObject* parent)
    : QObject(parent), recorder_(std::move(recorder))
{
}

MirrorContentLoader::~MirrorContentLoader() = default;

QString MirrorContentLoader::windowLabel(const CaptureWindow& window)
{
    return ScreenRecorder::windowDisplayName(window);
}

void MirrorContentLoader::load(MirrorContentType tab, std::function<void(QList<MirrorContent>)> done)
{
    // A newer build makes every older one moot, so two builds never fill one list.
    const quint64 generation = ++generation_;
    pending_ = generation;
    QPointer<MirrorContentLoader> self(this);
    auto finish = [self, generation, done](QList<MirrorContent> items) {
        if (!self || self->generation_ != generation)
            return;
        self->pending_ = 0;
        if (done)
            done(std::move(items));
    };
    if (!recorder_) {
        MainQueue::async(this, [finish] { finish({}); });
        return;
    }
    recorder_->refreshAvailableContent([self, generation, tab, finish] {
        if (!self || self->generation_ != generation)
            return;
        const std::shared_ptr<ScreenRecorder>& recorder = self->recorder_;
        std::vector<CaptureDisplay> displays;
        std::vector<CaptureWindow> windows;
        if (tab == MirrorContentType::screen) {
            displays = recorder->availableDisplays();
        } else {
            for (const CaptureWindow& window : recorder->availableWindows())
                if (window.frame.width() > kMinimumWindowSide && window.frame.height() > kMinimumWindowSide)
                    windows.push_back(window);
        }
        const bool windowsListed = recorder->windowsAvailable();
        auto takePictures = [recorder, tab, displays, windows, windowsListed, finish](const QString& extendUnavailable) {
            recorder->source()->takePictures(
                displays, windows, kPictureFit,
                [tab, displays, windows, windowsListed, finish, extendUnavailable](std::vector<QImage> displayPictures,
                                                                                  std::vector<QImage> windowPictures) {
                    finish(tab == MirrorContentType::screen ? screenItems(displays, displayPictures, extendUnavailable)
                                                            : windowItems(windows, windowPictures, windowsListed));
                });
        };
        // The Screens tab says whether the desktop can add the extended display before anything is
        // asked of the board.
        if (tab == MirrorContentType::screen)
            recorder->source()->checkVirtualDisplay(takePictures);
        else
            takePictures({});
    });
}

} // namespace lc
