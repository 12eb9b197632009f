#pragma once

// The strip of pen buttons a screen cast's tool bar shows while the user annotates: four pen
// colours (exactly one selected, blue at first), clear all and undo. It keeps the selection visible
// and reports every click to its delegate; what a click does is the owner's business. The owner
// dims the undo button while there is nothing to undo. The board view's tool bar shows the same strip
// in its own look (AnnotationColorFloatingBar::Look).

#include <QColor>
#include <QWidget>

#include <array>

class QAbstractButton;
class QPushButton;

namespace lc {

class AnnotationColorFloatingBarDelegate {
public:
    virtual ~AnnotationColorFloatingBarDelegate() = default;
    virtual void colorBarDidSelectColor(const QColor& color) = 0;
    virtual void colorBarDidSelectClearAll() = 0;
    virtual void colorBarDidSelectUndo() = 0;
};

class AnnotationColorFloatingBar : public QWidget {
    Q_OBJECT
public:
    // Pen colours by button tag: yellow, blue, red, green.
    static constexpr int kColorCount = 4;
    static constexpr double kUndoDimmedAlpha = 0.3;
    static constexpr int kButtonSide = 24;

    // Pictures ("%1" is the pen's name: yellow, blue, red, green), sizes and background of the strip.
    struct Look {
        const char* penImage;
        const char* selectedPenImage;
        const char* clearImage;
        const char* undoImage;
        QSize button;
        int firstLeft;
        int colorGap;
        int actionGap;
        double cornerRadius;
        QColor background;
        // The undo button starts dimmed (the owner lights it while there is something to undo).
        bool dimsUndo;
    };
    // The screen cast's floating strip.
    static Look floatingLook();

    explicit AnnotationColorFloatingBar(QWidget* parent = nullptr);
    AnnotationColorFloatingBar(const Look& look, QWidget* parent);

    void setDelegate(AnnotationColorFloatingBarDelegate* delegate) { delegate_ = delegate; }
    AnnotationColorFloatingBarDelegate* delegate() const { return delegate_; }

    const std::array<QColor, kColorCount>& annotationColors() const { return annotationColors_; }
    QPushButton* yellowButton() const { return colorButtons_[0]; }
    QPushButton* blueButton() const { return colorButtons_[1]; }
    QPushButton* redButton() const { return colorButtons_[2]; }
    QPushButton* greenButton() const { return colorButtons_[3]; }
    QPushButton* colorButton(int tag) const { return colorButtons_.at(static_cast<size_t>(tag)); }
    QPushButton* clearAllButton() const { return clearAllButton_; }
    QPushButton* undoButton() const { return undoButton_; }
    // The tag of the colour button that is on (1, blue, at creation).
    int selectedColorTag() const;

    // 1.0 while there are strokes to undo, 0.3 when there are none (the look at creation).
    void setUndoButtonAlpha(double alpha);
    double undoButtonAlpha() const { return undoAlpha_; }

    // The button actions (what a click on the buttons runs).
    void didSelectColor(QAbstractButton* sender);
    void didSelectClearAll();
    void didSelectUndo();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Look look_;
    std::array<QColor, kColorCount> annotationColors_;
    std::array<QPushButton*, kColorCount> colorButtons_{};
    QPushButton* clearAllButton_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    AnnotationColorFloatingBarDelegate* delegate_ = nullptr;
    double undoAlpha_ = kUndoDimmedAlpha;
};

} // namespace lc
