#include "app/boardview/AnnotationColorBar.h"

#include "app/ui/Palette.h"

namespace lc {

namespace {

AnnotationColorFloatingBar::Look toolbarLook()
{
    return {"penbar_color_%1_press", "penbar_color_%1_selected_press", "penbar_clear_press", "penbar_replay_press",
            AnnotationColorBar::kButtonSize, 0, 1, 1, 0.0, colorWithHex(u"ffffff", 0.22), false};
}

} // namespace

AnnotationColorBar::AnnotationColorBar(QWidget* parent) : AnnotationColorFloatingBar(toolbarLook(), parent)
{
    setObjectName(QStringLiteral("AnnotationColorBar"));
}

} // namespace lc
