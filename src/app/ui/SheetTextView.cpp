#include "app/ui/SheetTextView.h"

#include "app/ui/Palette.h"

#include <QTextEdit>

namespace lc {

QTextEdit* makeSheetTextView(QWidget* parent, const QColor& textColor)
{
    auto* view = new QTextEdit(parent);
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setTextInteractionFlags(Qt::NoTextInteraction);
    view->setFocusPolicy(Qt::NoFocus);
    view->setAlignment(Qt::AlignLeft);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Palette::panelBackground());
    palette.setColor(QPalette::Text, textColor);
    view->setPalette(palette);
    view->viewport()->setAutoFillBackground(true);
    return view;
}

} // namespace lc
