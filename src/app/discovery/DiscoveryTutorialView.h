#pragma once

// The overlay that explains the discovery page the first time it is shown: a dimming picture, frames
// around the pairing-code field and the board list, and a text by each. A click anywhere dismisses it.

#include <QPointer>
#include <QWidget>

class QLabel;

namespace lc {

class NonInteractiveTextView;
class TutorialViewDelegate;

class DiscoveryTutorialView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kBackgroundImage = "onboarding_connect";
    static constexpr const char* kPairingCodeDescriptionKey = "TutorialPairingCodeDescription";
    static constexpr const char* kDeviceListDescriptionKey = "TutorialDeviceListDescription";
    // Places on the page, which lies at the bottom of the overlay (a menu bar may stand above it). The
    // list's hint sits under the list rather than on its rows.
    static constexpr int kPairingCodeTextTop = 127;
    static constexpr int kDeviceListTextTop = 628;
    static constexpr int kTextPixels = 13;
    static constexpr int kBottomInset = 4;
    static constexpr int kSideMargin = 21;
    static constexpr int kTextHeight = 20;
    static constexpr int kFrameMargin = 15;
    static constexpr int kPageHeight = 656;
    static constexpr int kPairingFrameTop = 166;
    static constexpr int kPairingFrameHeight = 40;
    static constexpr int kListFrameTop = 263;
    static constexpr int kListFrameHeight = 361;
    static constexpr int kFrameRadius = 8;

    explicit DiscoveryTutorialView(QWidget* parent = nullptr);

    void setDelegate(TutorialViewDelegate* delegate) { delegate_ = delegate; }
    // The page the texts and frames point at; without one the page is taken to fill the bottom.
    void setPage(QWidget* page) { page_ = page; }
    TutorialViewDelegate* delegate() const { return delegate_; }

    QLabel* bgImage() const { return bgImage_; }
    NonInteractiveTextView* pairingCodeDescriptionText() const { return pairingCodeDescriptionText_; }
    NonInteractiveTextView* deviceListDescriptionText() const { return deviceListDescriptionText_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    NonInteractiveTextView* makeText(const char* key);
    int pageTop() const;
    void layoutTexts();

    TutorialViewDelegate* delegate_ = nullptr;
    QPointer<QWidget> page_;
    int laidOutTop_ = -1;
    QLabel* bgImage_;
    NonInteractiveTextView* pairingCodeDescriptionText_;
    NonInteractiveTextView* deviceListDescriptionText_;
};

} // namespace lc
