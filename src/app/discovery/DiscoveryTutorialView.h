#pragma once

// The overlay that explains the discovery page the first time it is shown: a picture and two texts
// placed over the pairing-code field and the board list. A click anywhere dismisses it.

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
    static constexpr int kPairingCodeTextTop = 127;
    static constexpr int kDeviceListTextTop = 335;
    static constexpr int kSideMargin = 21;
    static constexpr int kTextHeight = 20;
    static constexpr int kFrameMargin = 15;
    static constexpr int kPageHeight = 656;
    static constexpr int kPairingFrameTop = 166;
    static constexpr int kPairingFrameHeight = 40;
    static constexpr int kListFrameTop = 263;
    static constexpr int kListFrameHeight = 361;
    static constexpr int kPictureBottom = 40;

    explicit DiscoveryTutorialView(QWidget* parent = nullptr);

    void setDelegate(TutorialViewDelegate* delegate) { delegate_ = delegate; }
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

    TutorialViewDelegate* delegate_ = nullptr;
    QLabel* bgImage_;
    NonInteractiveTextView* pairingCodeDescriptionText_;
    NonInteractiveTextView* deviceListDescriptionText_;
};

} // namespace lc
