#include "app/casting/ScreenCaptureTutorialView.h"

#include "app/castkit/ScreenViewFloatingBar.h"
#include "app/core/SettingsKeys.h"

#include <QPushButton>

namespace lc {

namespace {

constexpr const char* kStopKey = "TutorialStopCastDescription";
constexpr const char* kAnnotationKey = "TutorialAnnotationDescription";
constexpr const char* kScreenshotKey = "TutorialScreenshotDescription";
constexpr const char* kExtendKey = "TutorialExtendDescription";

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

ScreenCaptureTutorialView::ScreenCaptureTutorialView(QWidget* parent) : TutorialOverlay(seen(), parent)
{
    setObjectName(QStringLiteral("ScreenCaptureTutorialView"));
    setBackdrop(QString());
    setDismissOnRelease(true);
    // The stop button stands at the bar's left: its tip runs left; the others run right.
    addTip({latin1(kStopKey), latin1(kStopKey), Side::below, Qt::AlignRight, kTipPixels, true});
    for (const char* key : {kAnnotationKey, kScreenshotKey, kExtendKey})
        addTip({latin1(key), latin1(key), Side::below, Qt::AlignLeft, kTipPixels, true});
}

TutorialOverlay::SeenFlag ScreenCaptureTutorialView::seen()
{
    return {latin1(settings::kIsScreenMirrorTutorial), true};
}

void ScreenCaptureTutorialView::setBar(const ScreenViewFloatingBar* bar)
{
    setTarget(latin1(kStopKey), {bar->stopButton()});
    setTarget(latin1(kAnnotationKey), {bar->annotationModeButton()});
    setTarget(latin1(kScreenshotKey), {bar->screenshotButton()});
    setTarget(latin1(kExtendKey), {bar->extendModeButton()});
}

} // namespace lc
