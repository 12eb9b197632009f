#include "app/maincontrol/MainControlTutorialView.h"

#include "app/core/SettingsKeys.h"
#include "app/maincontrol/MCDeviceCell.h"
#include "app/maincontrol/MainControlTypeButton.h"
#include "app/maincontrol/MainControlView.h"

#include <QPushButton>
#include <QScrollArea>

namespace lc {

namespace {

constexpr int kTextPixels = 15;
constexpr int kRowTextPixels = 13;

// The five tips of a client's row and the control each explains.
enum class RowControl { visible, touch, annotation, more };
struct RowTip {
    const char* key;
    RowControl control;
};
constexpr RowTip kRowTips[] = {
    {"TutorialMCHideDescription", RowControl::visible},       {"TutorialMCTouchDescription", RowControl::touch},
    {"TutorialMCAnnotationDescription", RowControl::annotation}, {"TutorialMCHostDescription", RowControl::more},
    {"TutorialMCDisconnectDescription", RowControl::more},
};

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

MainControlTutorialView::MainControlTutorialView(QWidget* parent)
    : TutorialOverlay({latin1(settings::kIsMCTutorial), true}, parent)
{
    setObjectName(QStringLiteral("mainControlTutorialView"));
    setBackdrop(QString());
    addTip({QStringLiteral("TutorialMCAdvanceDescription"), QStringLiteral("advance"), Side::left, Qt::AlignRight, kTextPixels});
    addTip({QStringLiteral("TutorialMCMirrorModeDescription"), QStringLiteral("layouts"), Side::below, Qt::AlignLeft,
            kTextPixels});
    addTip({QStringLiteral("TutorialMCStatusDescription"), QStringLiteral("tabs"), Side::below, Qt::AlignLeft, kTextPixels});
    for (const RowTip& tip : kRowTips)
        addTip({latin1(tip.key), latin1(tip.key), Side::below, Qt::AlignRight, kRowTextPixels, true});
}

void MainControlTutorialView::setControls(QWidget* advanceButton, const MainControlView* view)
{
    setTarget(QStringLiteral("advance"), {advanceButton});
    setTarget(QStringLiteral("layouts"), {view->floatingWindowButton(), view->splitButton()});
    setTarget(QStringLiteral("tabs"), {view->mirrorUpButton(), view->mirrorDownButton(), view->connectedButton()});
    const MCDeviceCell* row = view->rows().isEmpty() ? nullptr : qobject_cast<const MCDeviceCell*>(view->rows().first());
    for (const RowTip& tip : kRowTips) {
        QWidget* control = view->deviceListScrollView();
        if (row) {
            switch (tip.control) {
            case RowControl::visible: control = row->visibleButton(); break;
            case RowControl::touch: control = row->touchButton(); break;
            case RowControl::annotation: control = row->annotationButton(); break;
            case RowControl::more: control = row->mainControlButton(); break;
            }
        }
        setTarget(latin1(tip.key), {control});
    }
}

} // namespace lc
