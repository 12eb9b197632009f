#include "LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QWidget>

#include <cmath>
#include <vector>

namespace lc::test {

namespace {

// Rounding of fractional text metrics; a text is "wider" only beyond this.
constexpr int kSlack = 1;
// Overlaps smaller than this (in square pixels) are anti-aliased edges, not texts on top of each other.
constexpr int kOverlapArea = 6;

QString describe(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(widget->objectName());
    return name;
}

QString describeText(const QWidget* widget, const QString& text)
{
    QString shown = text.simplified();
    if (shown.size() > 40)
        shown = shown.left(37) + QStringLiteral("...");
    return QStringLiteral("%1 [%2]").arg(describe(widget), shown);
}

QString rectText(const QRect& rect)
{
    return QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

// A widget scrolled inside a scroll area may be larger than what shows of it.
bool isScrolledContent(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    if (!parent)
        return false;
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    return area && area->viewport() == parent;
}

bool isQtInternal(const QWidget* widget)
{
    return widget->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QScrollBar*>(widget);
}

bool isInside(const QWidget* widget, const QList<const QWidget*>& roots)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (roots.contains(w))
            return true;
    return false;
}

// A text as it shows: the widget, where its glyphs lie (window coordinates) and the text.
struct ShownText {
    const QWidget* widget;
    QRect rect;
    QString text;
};

// The part of `rect` (in `widget`'s coordinates) that its ancestors up to `window` let show, in window
// coordinates.
QRect visiblePart(const QWidget* widget, QRect rect, const QWidget* window)
{
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        rect = rect.intersected(w->rect()).translated(w->pos());
    }
    return rect.intersected(window->rect());
}

QSizeF documentTextSize(const QString& text, bool rich, const QFont& font, int wrapWidth)
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    if (rich)
        document.setHtml(text);
    else
        document.setPlainText(text);
    if (wrapWidth > 0)
        document.setTextWidth(wrapWidth);
    return {std::min(document.idealWidth(), wrapWidth > 0 ? double(wrapWidth) : 1e9), document.size().height()};
}

void checkLabel(const QLabel* label, const LayoutRules& rules, QStringList& problems, std::vector<ShownText>& texts,
                const QWidget* window)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    const QRect contents = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                           -label->margin());
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    QSize needed;
    if (rich) {
        const QSizeF size = documentTextSize(label->text(), rich, label->font(), label->wordWrap() ? contents.width() : 0);
        needed = QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    } else {
        // Measured as the label lays out plain text.
        const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        needed = QFontMetrics(label->font())
                     .boundingRect(QRect(0, 0, label->wordWrap() ? contents.width() : 100000, 100000), flags, label->text())
                     .size();
    }
    if (needed.width() > contents.width() + kSlack && !rules.elided.contains(label))
        problems << QStringLiteral("%1 is %2 px wide in %3 px").arg(describeText(label, label->text()))
                        .arg(needed.width()).arg(contents.width());
    if (needed.height() > contents.height() + kSlack)
        problems << QStringLiteral("%1 is %2 px high in %3 px").arg(describeText(label, label->text()))
                        .arg(needed.height()).arg(contents.height());
    const QRect glyphs = QStyle::alignedRect(Qt::LeftToRight, label->alignment(), needed.boundedTo(contents.size()),
                                             contents);
    texts.push_back({label, visiblePart(label, glyphs, window), label->text()});
}

void checkTextView(const QTextEdit* view, QStringList& problems, std::vector<ShownText>& texts, const QWidget* window)
{
    const QTextDocument* document = view->document();
    if (document->isEmpty())
        return;
    const QWidget* viewport = view->viewport();
    // Where the lines lie, in the viewport's coordinates.
    QRectF lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        for (int i = 0; i < layout->lineCount(); ++i)
            lines |= layout->lineAt(i).naturalTextRect().translated(layout->position());
    }
    const QPoint scrolled(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    const QRect shown = lines.toAlignedRect().translated(-scrolled);
    const bool scrolls = view->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
                         view->verticalScrollBar()->isVisible();
    const QString text = document->toPlainText();
    if (!scrolls && shown.bottom() > viewport->height() - 1 + kSlack)
        problems << QStringLiteral("%1 is %2 px high in %3 px").arg(describeText(view, text))
                        .arg(shown.bottom() + 1).arg(viewport->height());
    if (shown.right() > viewport->width() - 1 + kSlack && view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        problems << QStringLiteral("%1 is %2 px wide in %3 px").arg(describeText(view, text))
                        .arg(shown.right() + 1).arg(viewport->width());
    texts.push_back({view, visiblePart(viewport, shown, window), text});
}

void checkButton(const QAbstractButton* button, const LayoutRules& rules, QStringList& problems,
                 std::vector<ShownText>& texts, const QWidget* window)
{
    const QString text = QString(button->text()).remove(QLatin1Char('&'));
    if (text.isEmpty())
        return;
    const QFontMetrics metrics(button->font());
    QSize needed(metrics.horizontalAdvance(text), metrics.height());
    int lead = 0;
    QRect area = button->rect();
    if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) {
        const bool check = qobject_cast<const QCheckBox*>(button) != nullptr;
        lead = button->style()->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                                            nullptr, button) +
               button->style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing,
                                            nullptr, button);
        area.setLeft(lead);
    } else if (!button->icon().isNull()) {
        const auto* tool = qobject_cast<const QToolButton*>(button);
        if (!tool || tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
            lead = button->iconSize().width() + 4;
        else if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            needed.rheight() += button->iconSize().height();
        else if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        needed.rwidth() += lead;
    }
    if (needed.width() > area.width() + kSlack && !rules.elided.contains(button))
        problems << QStringLiteral("%1 is %2 px wide in %3 px").arg(describeText(button, text))
                        .arg(needed.width()).arg(area.width());
    if (needed.height() > area.height() + kSlack)
        problems << QStringLiteral("%1 is %2 px high in %3 px").arg(describeText(button, text))
                        .arg(needed.height()).arg(area.height());
    const QRect glyphs = QStyle::alignedRect(Qt::LeftToRight,
                                             lead && area.left() > 0 ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)
                                                                             : Qt::Alignment(Qt::AlignCenter),
                                             needed.boundedTo(area.size()), area);
    texts.push_back({button, visiblePart(button, glyphs, window), text});
}

void checkLineEdit(const QLineEdit* edit, QStringList& problems, std::vector<ShownText>& texts, const QWidget* window)
{
    const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    if (text.isEmpty())
        return;
    const QFontMetrics metrics(edit->font());
    const QRect contents = edit->contentsRect();
    if (metrics.height() > contents.height() + kSlack)
        problems << QStringLiteral("%1 is %2 px high in %3 px").arg(describeText(edit, text))
                        .arg(metrics.height()).arg(contents.height());
    // A field scrolls its text sideways, so only the height can be too small.
    const QSize needed(std::min(metrics.horizontalAdvance(text), contents.width()), metrics.height());
    texts.push_back({edit, visiblePart(edit, QStyle::alignedRect(Qt::LeftToRight, edit->alignment(),
                                                                 needed.boundedTo(contents.size()), contents),
                                       window),
                     text});
}

// Where a widget's own painting puts its pictures: a paint device that records every picture drawn on it
// (its place in the widget, in the widget's units, and how many pixels of the picture fill that place) and
// draws nothing.
class PictureRecorder : public QPaintDevice {
public:
    struct Drawn {
        QRectF place;
        QSizeF pixels;
        qreal pictureRatio;
        bool turned; // drawn rotated (a spinner): its square's corners are not what shows of it
        QSizeF whole; // the picture's own pixels, of which `pixels` were drawn
    };

    PictureRecorder(QSize size, qreal ratio) : size_(size), ratio_(ratio), engine_(this) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const std::vector<Drawn>& drawn() const { return drawn_; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return static_cast<int>(ratio_);
        case PdmDevicePixelRatioScaled: return static_cast<int>(ratio_ * devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(PictureRecorder* device) : QPaintEngine(AllFeatures), device_(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyTransform)
                transform_ = state.transform();
        }
        void drawPixmap(const QRectF& place, const QPixmap& picture, const QRectF& source) override
        {
            record(place, source.size(), picture.devicePixelRatio(), picture.size());
        }
        void drawImage(const QRectF& place, const QImage& picture, const QRectF& source, Qt::ImageConversionFlags) override
        {
            record(place, source.size(), picture.devicePixelRatio(), picture.size());
        }
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF&, const QTextItem&) override {}
        Type type() const override { return User; }

    private:
        void record(const QRectF& place, QSizeF pixels, qreal pictureRatio, QSizeF whole)
        {
            // The painter works in device pixels: back to the widget's units.
            const QRectF onDevice = transform_.mapRect(place);
            const qreal ratio = device_->ratio_;
            device_->drawn_.push_back({QRectF(onDevice.topLeft() / ratio, onDevice.size() / ratio), pixels, pictureRatio,
                                       transform_.isRotating(), whole});
        }
        PictureRecorder* device_;
        QTransform transform_;
    };

    QSize size_;
    qreal ratio_;
    mutable Engine engine_;
    std::vector<Drawn> drawn_;
};

// A picture scaled to cover its widget, its overflow cut evenly on both sides (a photo filling a square): the
// cut is meant.
bool coversCentred(const QRectF& place, const QRect& widget)
{
    const QRectF area(widget);
    if (!place.contains(area))
        return false;
    const auto even = [](qreal before, qreal after) { return std::abs(before - after) <= 1.0; };
    return even(area.left() - place.left(), place.right() - area.right()) &&
           even(area.top() - place.top(), place.bottom() - area.bottom());
}

// The pictures `widget` paints itself (not its children): each must lie inside the widget, else it is cut
// (unless it covers the widget evenly, as a photo filling a square does), and on a screen of scale 2 it must
// not be one made for scale 1 (a pixel of the picture for each unit of its place), else it is blurred.
void checkPictures(QWidget* widget, QStringList& problems)
{
    const qreal ratio = widget->devicePixelRatioF();
    PictureRecorder device(widget->size(), ratio);
    {
        QPainter painter(&device);
        widget->render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    // The viewport of a scroll area shows part of what it scrolls.
    const bool scrolls = widget->objectName() == QLatin1String("qt_scrollarea_viewport");
    const QRectF inside = QRectF(widget->rect()).adjusted(-kSlack, -kSlack, kSlack, kSlack);
    for (const PictureRecorder::Drawn& drawn : device.drawn()) {
        const QRect place = drawn.place.toAlignedRect();
        if (!scrolls && !drawn.turned && !inside.contains(drawn.place) && !coversCentred(drawn.place, widget->rect()))
            problems << QStringLiteral("%1 draws a picture at %2, beyond its own %3x%4: it is cut")
                            .arg(describe(widget), rectText(place))
                            .arg(widget->width())
                            .arg(widget->height());
        // Only a part of the picture drawn, the rest left out at the widget's edge (a label's picture larger than
        // the label).
        if (!scrolls && (drawn.pixels.width() + kSlack < drawn.whole.width() ||
                         drawn.pixels.height() + kSlack < drawn.whole.height()))
            problems << QStringLiteral("%1 shows %2x%3 pixels of its %4x%5 picture: it is cut")
                            .arg(describe(widget))
                            .arg(drawn.pixels.width())
                            .arg(drawn.pixels.height())
                            .arg(drawn.whole.width())
                            .arg(drawn.whole.height());
        // Made for a screen of scale 1: a pixel of the picture for each unit of its place.
        const bool madeForScaleOne = std::abs(drawn.pixels.width() - drawn.place.width()) <= kSlack &&
                                     std::abs(drawn.pixels.height() - drawn.place.height()) <= kSlack;
        if (ratio > 1 && drawn.pictureRatio < ratio && madeForScaleOne)
            problems << QStringLiteral("%1 draws a picture of %2x%3 pixels into %4 at scale %5: made without the "
                                       "screen's pixel ratio, it is blurred")
                            .arg(describe(widget))
                            .arg(drawn.pixels.width())
                            .arg(drawn.pixels.height())
                            .arg(rectText(place))
                            .arg(ratio);
    }
}

bool related(const QWidget* a, const QWidget* b)
{
    return a->isAncestorOf(b) || b->isAncestorOf(a);
}

// Paints its whole area: a widget that fills its background or says it paints every pixel itself, a
// tutorial over the window, or a list or text area with a filled viewport.
bool isOpaque(const QWidget* widget)
{
    // A first-use tutorial darkens the whole window under its own tips.
    if (widget->autoFillBackground() || widget->testAttribute(Qt::WA_OpaquePaintEvent) ||
        widget->inherits("lc::TutorialOverlay"))
        return true;
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget);
    return area && area->viewport()->autoFillBackground();
}

// True when `upper` is drawn after (over) `lower`: at their closest shared parent, its branch comes later.
bool stacksAbove(const QWidget* upper, const QWidget* lower)
{
    for (const QWidget* a = upper; a; a = a->parentWidget()) {
        const QWidget* parent = a->parentWidget();
        if (!parent || !parent->isAncestorOf(lower))
            continue;
        const QWidget* b = lower;
        while (b->parentWidget() != parent)
            b = b->parentWidget();
        const QObjectList& order = parent->children();
        return order.indexOf(a) > order.indexOf(b);
    }
    return false;
}

// A text under an opaque widget (a drop-down list over the page) is not read together with its neighbours.
bool isCovered(const ShownText& text, const QWidget* window)
{
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->isWindow() || widget->window() != window || !isOpaque(widget) ||
            related(widget, text.widget))
            continue;
        const QRect area = visiblePart(widget, widget->rect(), window);
        if (area.intersects(text.rect) && stacksAbove(widget, text.widget))
            return true;
    }
    return false;
}

} // namespace

QStringList layoutProblems(QWidget* window, const LayoutRules& rules)
{
    QStringList problems;
    if (!window->isVisible())
        return {QStringLiteral("%1 is not shown").arg(describe(window))};

    const QSize frame = window->frameGeometry().size();
    if (frame.width() > rules.available.width() || frame.height() > rules.available.height())
        problems << QStringLiteral("%1 is %2x%3, more than a %4x%5 screen")
                        .arg(describe(window)).arg(frame.width()).arg(frame.height())
                        .arg(rules.available.width()).arg(rules.available.height());
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    if (least.width() > rules.available.width() || least.height() > rules.available.height())
        problems << QStringLiteral("%1 cannot be made smaller than %2x%3, more than a %4x%5 screen")
                        .arg(describe(window)).arg(least.width()).arg(least.height())
                        .arg(rules.available.width()).arg(rules.available.height());

    std::vector<ShownText> texts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->isWindow() || isInside(widget, rules.ignored))
            continue;
        // Only widgets inside the window itself (not in a sheet or pop-up parented to it).
        if (widget->window() != window)
            continue;
        if (!isScrolledContent(widget) && !isQtInternal(widget) && !widget->size().isEmpty()) {
            const QWidget* parent = widget->parentWidget();
            if (!parent->rect().contains(widget->geometry()))
                problems << QStringLiteral("%1 at %2 lies outside %3 (%4x%5)")
                                .arg(describe(widget), rectText(widget->geometry()), describe(parent))
                                .arg(parent->width()).arg(parent->height());
        }
        checkPictures(widget, problems);
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            checkLabel(label, rules, problems, texts, window);
        else if (const auto* view = qobject_cast<const QTextEdit*>(widget))
            checkTextView(view, problems, texts, window);
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            checkButton(button, rules, problems, texts, window);
        else if (const auto* edit = qobject_cast<const QLineEdit*>(widget); edit && !qobject_cast<QComboBox*>(edit->parentWidget()))
            checkLineEdit(edit, problems, texts, window);
    }

    std::erase_if(texts, [window](const ShownText& text) { return text.rect.isEmpty() || isCovered(text, window); });
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const QRect both = texts[i].rect.intersected(texts[j].rect);
            if (both.isEmpty() || both.width() * both.height() < kOverlapArea || related(texts[i].widget, texts[j].widget))
                continue;
            problems << QStringLiteral("%1 at %2 overlaps %3 at %4")
                            .arg(describeText(texts[i].widget, texts[i].text), rectText(texts[i].rect),
                                 describeText(texts[j].widget, texts[j].text), rectText(texts[j].rect));
        }
    return problems;
}

QString saveScreenshot(QWidget* window, const QString& name)
{
    const QString folder = QStringLiteral(LC_BINARY_DIR "/test-screenshots");
    QDir().mkpath(folder);
    const double scale = window->devicePixelRatioF();
    const QString path = QStringLiteral("%1/%2@%3x.png").arg(folder, name, QString::number(scale));
    return window->grab().save(path) ? path : QString();
}

::testing::AssertionResult goodLayout(QWidget* window, const QString& name, const LayoutRules& rules)
{
    const QString picture = saveScreenshot(window, name);
    const QStringList problems = layoutProblems(window, rules);
    if (problems.isEmpty())
        return ::testing::AssertionSuccess() << qPrintable(picture);
    return ::testing::AssertionFailure() << qPrintable(name) << " (" << qPrintable(picture) << "):\n  "
                                         << qPrintable(problems.join(QStringLiteral("\n  ")));
}

} // namespace lc::test
