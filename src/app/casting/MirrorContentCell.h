#pragma once

// One tile of the content chooser: a picture of a display, the extended display or a window, its
// name, and either a one-line description (displays, when the Screens tab holds at most two items)
// or the application's icon (windows). The layout is chosen once, by loadView(), from the tab and the
// number of items in the state store at that moment. The chooser fills and colours the tile; the tile
// only reports clicks and the keys that pick it.

#include <QColor>
#include <QFrame>

class QLabel;

namespace lc {

class MirrorContentCell : public QFrame {
    Q_OBJECT
public:
    static constexpr QSize kLargeSize{298, 243};
    static constexpr QSize kCompactSize{192, 150};
    static constexpr int kBorderWidth = 2;
    static constexpr int kCornerRadius = 8;

    enum class Layout { none, large, compactScreen, compactWindow };

    explicit MirrorContentCell(QWidget* parent = nullptr);

    // The tile itself is the container.
    QFrame* containerView() { return this; }
    QLabel* cellImage() const { return cellImage_; }
    QLabel* cellText() const { return cellText_; }
    QLabel* cellDescriptionText() const { return cellDescriptionText_; }
    QLabel* cellIconImage() const { return cellIconImage_; }

    // Installs the layout for HomeManger's tab and item count; once per tile.
    void loadView();
    Layout layout() const { return layout_; }

    // The container's look: background, border, and the colour of a text.
    void setBackgroundColor(const QColor& color);
    void setBorderColor(const QColor& color);
    const QColor& backgroundColor() const { return background_; }
    const QColor& borderColor() const { return border_; }
    static void setTextColor(QLabel* label, const QColor& color);
    static QColor textColor(const QLabel* label);
    // Sets a text, cut at its end to the label's width (the whole text then shows as a tool tip).
    static void setText(QLabel* label, const QString& text);
    static QString fullText(const QLabel* label);
    // Shows `image` scaled into the picture's place, keeping its proportions.
    void setImage(const QImage& image);
    void setIcon(const QImage& icon);

signals:
    // A click on the tile, or Return or Space while it has the focus.
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* cellImage_;
    QLabel* cellText_;
    QLabel* cellDescriptionText_;
    QLabel* cellIconImage_;
    Layout layout_ = Layout::none;
    QColor background_{Qt::transparent};
    QColor border_{Qt::transparent};
};

} // namespace lc
