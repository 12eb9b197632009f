#pragma once

// The overlay that explains the discovery page the first time it is shown: the page darkened, the
// pairing-code row and the board list framed, a tip by each. A click anywhere dismisses it.

#include "app/ui/TutorialOverlay.h"

namespace lc {

class DiscoveryView;

class DiscoveryTutorialView : public TutorialOverlay {
    Q_OBJECT
public:
    static constexpr const char* kBackgroundImage = "onboarding_connect";
    static constexpr const char* kPairingCodeDescriptionKey = "TutorialPairingCodeDescription";
    static constexpr const char* kDeviceListDescriptionKey = "TutorialDeviceListDescription";
    static constexpr int kTextPixels = 13;

    explicit DiscoveryTutorialView(QWidget* parent = nullptr);

    // The setting that says the overlay was seen: a page asks it without making the overlay.
    static SeenFlag seen();

    // The page whose pairing-code row and board list the tips explain.
    void setPage(DiscoveryView* page);

    QLabel* pairingCodeDescriptionText() const;
    QLabel* deviceListDescriptionText() const;
};

} // namespace lc
