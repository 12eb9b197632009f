#pragma once

// A first-use tutorial laid over a window: the window darkened, the controls it explains left bright and
// framed, a tip beside each (with a line to its control where asked), and an illustration in the room the
// tips leave. A window gives only its tips and the controls they name; the overlay measures its texts and
// places them against those controls wherever they are, and follows them as they move.
// Every tutorial keeps the same rules: while shown it holds the keyboard focus (Tab stays in it, and it
// takes the focus back from anything underneath), and Escape, Return, Enter and Space end it as a click
// does. A click or one of those keys tells the delegate; the owner then calls dismiss(), which hides the
// overlay on the next turn and stores that the tutorial has been seen. Main thread only.

#include <QColor>
#include <QHash>
#include <QJsonValue>
#include <QLabel>
#include <QList>
#include <QLineF>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <vector>

namespace lc {

class TutorialViewDelegate;

class TutorialOverlay : public QWidget {
    Q_OBJECT
public:
    // The user default that records the tutorial as seen, and the value it holds then.
    struct SeenFlag {
        QString key;
        QJsonValue value = true;
    };
    enum class Side { above, below, left, right };
    struct Tip {
        QString textKey;                // the localization key, also the tip's object name
        QString target;                 // the named control it explains
        Side side = Side::below;        // where the tip stands against its control
        Qt::AlignmentFlag align = Qt::AlignLeft; // above or below: the tip starts at the control's left
                                                 // and runs right (AlignLeft), ends at its right, or is centred
        int pixelSize = 13;
        bool connector = false;         // a line from the control to the tip
    };

    static constexpr QColor kDim{14, 16, 32, 200};
    static constexpr int kMargin = 8;
    static constexpr int kGap = 6;
    static constexpr int kFrameInset = 3;
    static constexpr int kMinimumArtworkHeight = 80;
    static constexpr int kArtworkLargestScale = 3;

    explicit TutorialOverlay(SeenFlag seen, QWidget* parent = nullptr);
    ~TutorialOverlay() override;

    static bool isSeen(const SeenFlag& seen);
    // Stores the flag at once (a tutorial ended without ever being shown).
    static void markSeen(const SeenFlag& seen);
    const SeenFlag& seenFlag() const { return seen_; }

    void setDelegate(TutorialViewDelegate* delegate) { delegate_ = delegate; }
    TutorialViewDelegate* delegate() const { return delegate_; }

    // The window underneath is darkened by `picture` stretched over the whole overlay, or by `color`
    // where no picture is given.
    void setBackdrop(const QString& picture, const QColor& color = kDim);
    // An illustration kept in proportion, as large as the room below the tips allows; left out where
    // that room is too small.
    void setArtwork(const QString& picture);
    // A click ends the tutorial when the button is released rather than pressed.
    void setDismissOnRelease(bool onRelease) { dismissOnRelease_ = onRelease; }
    // The control that takes the keyboard when the tutorial ends, where it is shown and enabled then;
    // otherwise the focus goes on to the window's next control, as from any widget that hides.
    void setFocusAfterDismiss(QWidget* widget) { focusAfterDismiss_ = widget; }
    // Where the window underneath cannot show through the overlay (a window of its own on a display without
    // a compositing manager): nothing is darkened and the tips stand on solid plates.
    void setTranslucent(bool translucent);
    bool isTranslucent() const { return translucent_; }

    void addTip(const Tip& tip);
    // `name` stands for the part of the window that `widgets` cover together. A target none of whose
    // widgets is shown hides its tips and frame.
    void setTarget(const QString& name, const QList<QWidget*>& widgets);

    QLabel* tip(const QString& textKey) const;
    QList<QLabel*> tips() const;
    // Where each shown target lies, in the overlay's coordinates (tests and screenshots).
    QRect targetRect(const QString& name) const;
    QRect artworkRect() const { return artworkRect_; }

    // Hides the overlay on the next turn and stores the seen flag.
    void dismiss();
    // What the overlay has to show of itself when it cannot be translucent: its tips, lines and frames.
    QRegion shownRegion() const;

signals:
    // dismiss() hid the overlay and stored the flag.
    void dismissed();
    // The tips, lines or frames moved: an owner that shapes its window to shownRegion() does it again.
    void laidOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct PlacedTip {
        Tip tip;
        QLabel* label;
    };
    // A place a tip must keep clear of: a control (named) or another tip.
    struct Taken {
        QRect rect;
        QString target;
    };
    void tellDelegate();
    void holdFocus();
    void scheduleLayout();
    void layoutTips();
    QRect placeTip(const PlacedTip& placed, const QRect& target, const std::vector<Taken>& taken) const;
    void styleTip(QLabel* label, int pixelSize) const;

    SeenFlag seen_;
    TutorialViewDelegate* delegate_ = nullptr;
    QString backdropPicture_;
    QColor backdropColor_ = kDim;
    QString artworkPicture_;
    bool dismissOnRelease_ = false;
    QPointer<QWidget> focusAfterDismiss_;
    bool translucent_ = true;
    bool layoutPending_ = false;
    std::vector<PlacedTip> tips_;
    QHash<QString, QList<QPointer<QWidget>>> targets_;
    // What the last layout found: the shown targets, the lines from them to their tips, the illustration.
    QHash<QString, QRect> targetRects_;
    QList<QLineF> connectors_;
    QRect artworkRect_;
    QPixmap backdropPixmap_;
    QPixmap artworkPixmap_;
};

} // namespace lc
