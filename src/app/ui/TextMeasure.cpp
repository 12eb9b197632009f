#include "app/ui/TextMeasure.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace lc {

namespace {
constexpr int kSheetFontPixels = 13;
constexpr double kLineSpacing = 2;
constexpr double kFitWidth = 200;
constexpr double kFitHeight = 17;
constexpr double kSmallestFontSize = 3;
} // namespace

QFont sheetTextFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(kSheetFontPixels);
    return font;
}

void applySheetTextLayout(QTextDocument& document)
{
    document.setDocumentMargin(0);
    document.setDefaultFont(sheetTextFont());
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(kLineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
}

int measureTextHeight(const QString& text, double width)
{
    QTextDocument document;
    document.setPlainText(text);
    applySheetTextLayout(document);
    document.setTextWidth(width);
    return static_cast<int>(std::ceil(document.documentLayout()->documentSize().height()));
}

double measureTextWidth(const QString& text, double)
{
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(QApplication::font());
    document.setPlainText(text);
    return document.idealWidth();
}

void fitFontSize(QLabel* label)
{
    for (;;) {
        const QFont font = label->font();
        const QFontMetricsF metrics(font);
        if (metrics.horizontalAdvance(label->text()) <= kFitWidth && metrics.height() <= kFitHeight)
            return;
        const bool pixelSized = font.pointSizeF() <= 0;
        const double size = pixelSized ? font.pixelSize() : font.pointSizeF();
        if (size <= 0)
            return; // a size we cannot read would never shrink
        QFont smaller = font;
        if (pixelSized)
            smaller.setPixelSize(std::max(1, static_cast<int>(size) - 1));
        else
            smaller.setPointSizeF(std::max(0.5, size - 1));
        label->setFont(smaller);
        if (size < kSmallestFontSize)
            return;
    }
}

} // namespace lc
