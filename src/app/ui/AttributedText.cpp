#include "app/ui/AttributedText.h"

#include <QTextCursor>
#include <QTextDocument>

namespace lc {

AttributedText& AttributedText::highlightFirst(const QString& part, const QColor& partColor)
{
    if (part.isEmpty())
        return *this;
    const qsizetype at = text.indexOf(part);
    if (at >= 0)
        runs.push_back({at, part.size(), partColor});
    return *this;
}

void AttributedText::applyTo(QTextDocument& document) const
{
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextCharFormat base;
    base.setForeground(color);
    cursor.insertText(text, base);
    for (const Run& run : runs) {
        QTextCursor part(&document);
        part.setPosition(static_cast<int>(run.start));
        part.setPosition(static_cast<int>(run.start + run.length), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(run.color);
        part.mergeCharFormat(format);
    }
}

} // namespace lc
