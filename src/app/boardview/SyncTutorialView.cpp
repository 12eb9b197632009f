#include "app/boardview/SyncTutorialView.h"

#include "app/core/SettingsKeys.h"

namespace lc {

SyncTutorialView::SyncTutorialView(QWidget* parent) : TutorialOverlay(seen(), parent)
{
    setObjectName(QStringLiteral("SyncTutorialView"));
    setBackdrop(QString());
    setArtwork(QString::fromLatin1(kArtwork));
    // The buttons stand at the tool bar's right end: each tip runs left from under its button, the
    // leftmost button's highest, so that every line passes beside the tips above it.
    for (const char* key : {kTouchKey, kAnnotationKey, kScreenshotKey})
        addTip({QString::fromLatin1(key), QString::fromLatin1(key), Side::below, Qt::AlignRight, kTextPixels, true});
}

TutorialOverlay::SeenFlag SyncTutorialView::seen()
{
    return {QString::fromLatin1(settings::kIsSyncTutorial), true};
}

void SyncTutorialView::setButtons(QWidget* touch, QWidget* annotation, QWidget* screenshot)
{
    setTarget(QString::fromLatin1(kTouchKey), {touch});
    setTarget(QString::fromLatin1(kAnnotationKey), {annotation});
    setTarget(QString::fromLatin1(kScreenshotKey), {screenshot});
}

} // namespace lc
