#pragma once

// A text in one colour with parts of it in other colours: the descriptions of request sheets, which
// show the names they quote highlighted.

#include <QColor>
#include <QString>

#include <vector>

class QTextDocument;

namespace lc {

struct AttributedText {
    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
        QColor color;
    };

    QString text;
    QColor color;
    std::vector<Run> runs;

    // Colours the first occurrence of `part`; a part that is empty or not in the text changes nothing.
    AttributedText& highlightFirst(const QString& part, const QColor& partColor);
    // Replaces the document's whole text with this one, keeping the document's layout.
    void applyTo(QTextDocument& document) const;
};

} // namespace lc
