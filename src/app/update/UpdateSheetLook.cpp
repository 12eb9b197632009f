#include "app/update/UpdateSheetLook.h"

#include "app/core/Localization.h"
#include "app/ui/SheetTextView.h"
#include "app/ui/TextMeasure.h"

#include <QTextEdit>

namespace lc::update {

QString localized(const char* key)
{
    return Localization::localized(QString::fromLatin1(key));
}

QTextEdit* makeText(QWidget* parent, const QString& text, const QColor& color, Qt::Alignment alignment)
{
    QTextEdit* view = makeSheetTextView(parent, color);
    view->setPlainText(text);
    applySheetTextLayout(*view->document());
    QTextCursor cursor(view->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format = cursor.blockFormat();
    format.setAlignment(alignment);
    cursor.mergeBlockFormat(format);
    return view;
}

int textHeight(const QTextEdit* view, int width)
{
    return measureTextHeight(view->toPlainText(), width);
}

} // namespace lc::update
