// The category click and the feature windows of the home page: the checks a click must pass, the close
// of a feature still streaming to the board, the screen choices and the media pickers.

#include "app/home/HomeViewController.h"

#include "app/core/BoardValues.h"
#include "app/core/CaptureSettings.h"
#include "app/core/ImageAsset.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/core/MirrorContent.h"
#include "app/core/ScreenCastPath.h"
#include "app/core/SettingsKeys.h"
#include "app/home/FeatureWindows.h"
#include "app/home/HomeButton.h"
#include "app/ui/BusyIndicator.h"
#include "app/capture/ScreenRecorder.h"
#include "app/ui/Palette.h"
#include "app/ui/WindowContent.h"
#include "platform/capture/ScreenSource.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/SerialQueue.h"

#include <QDateTime>
#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>

namespace lc {

namespace {

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

CategoryClickInput HomeViewController::clickInput() const
{
    HomeManger& home = HomeManger::shared();
    const Environment& env = environment();
    CategoryClickInput input;
    input.active = home.activeFeature;
    input.last = home.lastFeature;
    input.needWaitClose = home.needWaitClose;
    input.needWaitReady = home.needWaitReady;
    input.hasConnection = socket().client() != nullptr;
    // Known only for a camera click, where the lookup has already run away from the main thread.
    input.hasCamera = false;
    input.synchronizePermission = home.isSynchronizePermissionEnable;
    input.synchronizeStatus = home.isSynchronizeStatusEnable;
    input.isHost = home.isHost;
    input.screenCaptureAllowed = env.screenCaptureAllowed ? env.screenCaptureAllowed() : true;
    input.isAutoReconnect = socket().isAutoReconnect();
    input.webRTCSynchronization = isWebRTCSynchronization;
    input.screenButtonOn = homeView_->screenButton()->isChecked();
    UserDefaults& storage = home.storage();
    const bool remember = storage.boolValue(latin1(settings::kIsRememberScreenEnabled)).value_or(false);
    if (remember && storage.boolValue(latin1(settings::kIsRememberedScreenExtended)).value_or(false))
        input.remembered = RememberedScreen::extendedDisplay;
    else if (remember && home.rememberedDisplayID())
        input.remembered = RememberedScreen::display;
    return input;
}

void HomeViewController::didCategoryClick(FeatureCategory category)
{
    LC_ASSERT_MAIN_THREAD();
    ++categoryClicks_;
    if (category == FeatureCategory::camera) {
        lookForCameraThenClick();
        return;
    }
    const CategoryClickInput input = clickInput();
    if (category == FeatureCategory::screen && input.isAutoReconnect)
        LC_LOG_DEBUG("[Category] restoring the screen cast");
    carryOut(category, decideCategoryClick(category, input));
}

void HomeViewController::lookForCameraThenClick()
{
    // Listing the cameras starts the device monitor, which can take seconds on a first run: it runs on a
    // queue of its own while the page stays live. A click on another category meanwhile wins.
    const Environment& env = environment();
    if (!env.hasCamera) {
        finishCameraClick(false);
        return;
    }
    if (!cameraLookup_)
        cameraLookup_ = std::make_unique<SerialQueue>(QStringLiteral("camera lookup"));
    const quint64 click = categoryClicks_;
    LC_LOG_DEBUG("[Category] looking for a camera");
    cameraLookup_->async([this, hasCamera = env.hasCamera, click] {
        const bool found = hasCamera();
        MainQueue::async(this, [this, found, click] {
            if (click == categoryClicks_)
                finishCameraClick(found);
        });
    });
}

void HomeViewController::finishCameraClick(bool hasCamera)
{
    CategoryClickInput input = clickInput();
    input.hasCamera = hasCamera;
    carryOut(FeatureCategory::camera, decideCategoryClick(FeatureCategory::camera, input));
}

void HomeViewController::carryOut(FeatureCategory clicked, const CategoryClickOutcome& outcome)
{
    using Effect = ClickEffect;
    HomeManger& home = HomeManger::shared();
    const ClickEffects effects = outcome.effects;
    if (effects.testFlag(Effect::reportNoConnection)) {
        LC_LOG_DEBUG("[Category] SocketManager.shared.client = nil");
        post(kSocketDisconnected);
        return;
    }
    if (effects.testFlag(Effect::cancelCloseWait))
        home.timeoutTimer.reset();
    LC_LOG_DEBUG("[Category] didCategoryClick activeFeature: {} category: {}", featureCategoryName(home.activeFeature),
                 featureCategoryName(clicked));
    if (effects.testFlag(Effect::startCloseWait)) {
        LC_LOG_DEBUG("[Category] didCategoryClick needWaitClose = true");
        home.needWaitClose = true;
        home.startWebRTCTimer();
    }
    if (effects.testFlag(Effect::postCloseCastView))
        post(notifications::kCloseCastView);
    home.activeFeature = outcome.active;
    home.lastFeature = outcome.last;
    if (outcome.needWaitReady != home.needWaitReady) {
        LC_LOG_DEBUG("[Category] {} needWaitReady = {}", featureCategoryName(clicked), outcome.needWaitReady);
        home.needWaitReady = outcome.needWaitReady;
    }
    if (effects.testFlag(Effect::refreshButtons))
        MainQueue::async(this, [this] { updateCategoryButtons(); });
    if (effects.testFlag(Effect::clearAutoReconnect))
        socket().advance(ConnectionEvent::autoReconnectEnded);
    if (effects.testFlag(Effect::homeAlert) && outcome.alertKey)
        showHomeAlert(Localization::localized(latin1(outcome.alertKey)));
    if (effects.testFlag(Effect::enableCameraMicrophone))
        isCameraMicrophoneEnabled = true;
    if (effects.testFlag(Effect::resetStartCallTcp))
        socket().isStartCallTcp = false;
    if (effects.testFlag(Effect::restoreLastScreen)) {
        home.currentMirrorContent = home.lastMirrorContent;
        home.mirrorContentType = home.lastMirrorContentType;
        home.mirrorSelectedContentType = home.lastMirrorContentType;
    }
    if (effects.testFlag(Effect::restoreLastImages)) {
        home.imageListArray = home.lastImageListArray;
        home.imageListIndex = home.lastImageListIndex;
    }
    if (effects.testFlag(Effect::restoreLastVideos)) {
        home.videoListArray = home.lastVideoListArray;
        home.videoListIndex = home.lastVideoListIndex;
    }
    if (outcome.screenButtonOn)
        homeView_->screenButton()->setChecked(*outcome.screenButtonOn);
    if (effects.testFlag(Effect::privacyAlert)) {
        LC_LOG_INFO("[HomeViewController] Screen Capture Privacy Status : 0");
        showScreenCapturePrivacyAlert();
    }
    if (effects.testFlag(Effect::screenTitleMirroring))
        homeView_->screenButton()->setTitleText(Localization::localized(latin1(HomeView::kMirroringButtonTitleKey)));
    if (effects.testFlag(Effect::screenTitleMirror)) {
        homeView_->screenButton()->setTitleText(Localization::localized(latin1(HomeView::kMirrorButtonTitleKey)));
        LC_LOG_DEBUG("[Category] screen off needWaitReady = false");
    }
    if (effects.testFlag(Effect::postCloseCastRequestView))
        post(kCloseCastRequestView);
    open(outcome.opens);
    if (effects.testFlag(Effect::sendStartCallDown) && home.activeFeature == FeatureCategory::IFP)
        socket().sendStartCall(QStringLiteral("down"), std::nullopt);
}

void HomeViewController::open(ClickOpens opens)
{
    // The capture-session window casts the screen it lies on: it has no chooser and remembers nothing.
    if ((opens == ClickOpens::contentChooser || opens == ClickOpens::rememberedDisplay || opens == ClickOpens::extendedDisplay)
        && screenCastPath() == ScreenCastPath::captureSession) {
        HomeManger& home = HomeManger::shared();
        home.mirrorContentType = MirrorContentType::screen;
        home.currentMirrorContent.reset();
        opens = ClickOpens::screenWindow;
    }
    switch (opens) {
    case ClickOpens::nothing:
        return;
    case ClickOpens::cameraWindow:
        // Every camera cast starts with the microphone muted.
        isLocalAudioMuted = true;
        openFeatureWindow(FeatureCategory::camera, QString());
        return;
    case ClickOpens::ifpWindow:
        openFeatureWindow(FeatureCategory::IFP, QString());
        return;
    case ClickOpens::screenWindow:
        openFeatureWindow(FeatureCategory::screen, QString());
        return;
    case ClickOpens::extendedDisplay:
        openExtendedDisplay();
        return;
    case ClickOpens::rememberedDisplay:
        openRememberedDisplay(static_cast<quint32>(HomeManger::shared().rememberedDisplayID().value_or(0)));
        return;
    case ClickOpens::contentChooser:
        // Listing what can be shared takes a while: the button says it is working until the chooser shows.
        setBusy(homeView_->screenButton(), true, BusyPlace::corner);
        homeView_->screenButton()->repaint();
        MainQueue::async(this, [this, asked = QDateTime::currentMSecsSinceEpoch()] {
            showMirrorContentSelectSheet();
            LC_LOG_INFO("[HomeViewController] the content chooser came {} ms after the click",
                        QDateTime::currentMSecsSinceEpoch() - asked);
        });
        return;
    case ClickOpens::imageWindow:
        openFeatureWindow(FeatureCategory::image, QStringLiteral("image"));
        return;
    case ClickOpens::videoWindow:
        openFeatureWindow(FeatureCategory::video, QStringLiteral("video"));
        return;
    case ClickOpens::imagePicker:
        openMediaPicker(FeatureCategory::image);
        return;
    case ClickOpens::videoPicker:
        openMediaPicker(FeatureCategory::video);
        return;
    }
}

bool HomeViewController::openFeatureWindow(FeatureCategory category, const QString& mediaType)
{
    HomeManger& home = HomeManger::shared();
    home.videoTimeMs = 0;
    QWidget* content = fromFeatureWindows(
        [&](FeatureWindows& windows) { return windows.makeFeatureContent(category, mediaType); });
    if (!content) {
        // No window to cast with: the feature does not start, and nothing stays waiting for it.
        LC_LOG_INFO("[HomeViewController] no {} window could be made", featureCategoryName(category));
        home.activeFeature = FeatureCategory::none;
        home.needWaitReady = false;
        MainQueue::async(this, [this] { updateCategoryButtons(); });
        featureNotAvailable();
        return false;
    }
    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setCentralWidget(content);
    // Beside the main window, on its screen; on a screen smaller than the usual size the window takes what
    // the screen has, its title bar on the screen.
    fitOnScreen(window, kFeatureWindowFrame, screen());
    placeBeside(window, this->window());
    window->show();
    return true;
}

void HomeViewController::openExtendedDisplay()
{
    auto open = [this] {
        openDisplay(MirrorContent(Localization::localized(QStringLiteral("ExtendScreenName")), 0,
                                  ImageAsset::image(QStringLiteral("extend_normal"))));
    };
    const std::shared_ptr<ScreenSource> source =
        environment().screenSource ? environment().screenSource() : ScreenRecorder::sessionSource();
    if (!source) {
        open();
        return;
    }
    // A desktop that cannot add the display says so in the chooser, before the board is asked anything.
    source->checkVirtualDisplay([this, self = QPointer<HomeViewController>(this), open](const QString& reason) {
        if (!self)
            return;
        if (reason.isEmpty()) {
            open();
            return;
        }
        LC_LOG_INFO("[HomeViewController] the remembered extended display cannot be made here: {}", reason);
        showMirrorContentSelectSheet();
    });
}

void HomeViewController::openRememberedDisplay(quint32 displayID)
{
    const std::shared_ptr<ScreenSource> source =
        environment().screenSource ? environment().screenSource() : ScreenRecorder::sessionSource();
    if (!source) {
        MainQueue::async(this, [this] { showMirrorContentSelectSheet(); });
        return;
    }
    source->getShareableContent(false, true, [this, self = QPointer<HomeViewController>(this), displayID](
                                                 std::optional<ShareableContent> content, const CaptureError& error) {
        if (!self)
            return;
        const CaptureDisplay* found = nullptr;
        if (content)
            for (const CaptureDisplay& display : content->displays)
                if (display.displayID == displayID) {
                    found = &display;
                    break;
                }
        if (!found) {
            if (!content)
                LC_LOG_WARN("[HomeViewController] the displays could not be listed: {}", error.description);
            MainQueue::async(this, [this] { showMirrorContentSelectSheet(); });
            return;
        }
        // The monitor's name as the display server gives it, and a picture of it; empty when not to be had.
        QImage picture;
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->name() == found->name) {
                picture = screen->grabWindow(0).toImage();
                break;
            }
        openDisplay(MirrorContent(found->name, displayID, picture, std::nullopt, found->frame.size()));
    });
}

void HomeViewController::openDisplay(const MirrorContent& content)
{
    HomeManger& home = HomeManger::shared();
    home.mirrorContents = {content};
    home.currentMirrorContent = content;
    home.mirrorContentType = MirrorContentType::screen;
    home.mirrorSelectedContentType = MirrorContentType::screen;
    home.lastMirrorContent = content;
    home.lastMirrorContentType = MirrorContentType::screen;
    openFeatureWindow(FeatureCategory::screen, QString());
}

void HomeViewController::showMirrorContentSelectSheet()
{
    HomeManger& home = HomeManger::shared();
    home.mirrorContents.clear();
    home.mirrorContentType = MirrorContentType::screen;
    home.mirrorSelectedContentType = MirrorContentType::screen;
    home.isMirrorSheetFirstOn = true;
    QDialog* sheet = fromFeatureWindows([](FeatureWindows& windows) { return windows.makeMirrorContentSelectSheet(); });
    setBusy(homeView_->screenButton(), false);
    if (!sheet) {
        resetScreenFeature();
        featureNotAvailable();
        return;
    }
    sheet->resize(696, 566);
    presentAsSheet(sheet);
}

void HomeViewController::resetScreenFeature()
{
    HomeManger& home = HomeManger::shared();
    homeView_->screenButton()->setTitleText(Localization::localized(latin1(HomeView::kMirrorButtonTitleKey)));
    home.activeFeature = FeatureCategory::none;
    MainQueue::async(this, [this] { updateCategoryButtons(); });
    LC_LOG_DEBUG("[Category] screen off needWaitReady = false");
    home.needWaitReady = false;
}

void HomeViewController::openMediaPicker(FeatureCategory category)
{
    // No file is asked for when no window could cast it.
    if (!fromFeatureWindows([category](FeatureWindows& windows) { return windows.hasFeatureWindow(category); })) {
        openFeatureWindow(category, category == FeatureCategory::image ? QStringLiteral("image") : QStringLiteral("video"));
        return;
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const char* selected = category == FeatureCategory::image ? kImageDidSelected : kVideoDidSelected;
    center.addObserver(this, latin1(selected), [this, category](const Notification&) { mediaDidSelect(category); },
                       Delivery::PostingThread);
    center.addObserver(this, latin1(kMediaSelectCancel), [this](const Notification&) { mediaSelectCancel(); },
                       Delivery::PostingThread);
    // The feature windows are there: they answered for the window above.
    environment().featureWindows->openMediaPanel(category);
}

void HomeViewController::mediaDidSelect(FeatureCategory category)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, latin1(category == FeatureCategory::image ? kImageDidSelected : kVideoDidSelected));
    center.removeObserver(this, latin1(kMediaSelectCancel));
    const HomeManger& home = HomeManger::shared();
    if (home.isDoNotDisturbEnable && !home.isHost) {
        MainQueue::async(this, [this] { showDoNotDisturbRequestAlert(); });
        return;
    }
    openFeatureWindow(category, category == FeatureCategory::image ? QStringLiteral("image") : QStringLiteral("video"));
}

void HomeViewController::mediaSelectCancel()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, latin1(kImageDidSelected));
    center.removeObserver(this, latin1(kVideoDidSelected));
    center.removeObserver(this, latin1(kMediaSelectCancel));
    HomeManger::shared().activeFeature = FeatureCategory::none;
    MainQueue::async(this, [this] { updateCategoryButtons(); });
}

void HomeViewController::showDoNotDisturbRequestAlert()
{
    showHomeAlert(Localization::localized(QStringLiteral("DoNotDisturbRequestAlertDescription")), AlertType::alert,
                  RequestType::doNotDisturb);
    HomeManger::shared().activeFeature = FeatureCategory::none;
    MainQueue::async(this, [this] { updateCategoryButtons(); });
}

void HomeViewController::showScreenCapturePrivacyAlert()
{
    MainQueue::async(this, [] {
        environment().showAppAlert(Localization::localized(QStringLiteral("ScreenCapturePrivacyAlertTitle")),
                                   AttributedText{Localization::localized(QStringLiteral("ScreenCapturePrivacyAlertDescription")), Palette::textPrimary(), {}},
                                   AlertType::confirm, RequestType::screenCapturePrivacy);
    });
}

} // namespace lc
