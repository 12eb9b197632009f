#pragma once

// The one-time overlay that explains the home page's toolbar: the favourite, the board's camera and
// microphone, the shared files and the host role, each tip under its item. An item the toolbar does not
// show has no tip. A click anywhere dismisses it.

#include "app/ui/TutorialOverlay.h"

namespace lc {

class HomeTutorialView : public TutorialOverlay {
    Q_OBJECT
public:
    static constexpr const char* kBackgroundImage = "onboarding_home";
    static constexpr const char* kHostDescriptionKey = "TutorialHostDescription";
    static constexpr const char* kFavoriteDescriptionKey = "TutorialFavoriteDescription";
    static constexpr const char* kBYOMDescriptionKey = "TutorialBYOMDescription";
    static constexpr const char* kShareMediaDescriptionKey = "TutorialShareMediaDescription";
    static constexpr int kTextPixels = 15;

    explicit HomeTutorialView(QWidget* parent = nullptr);

    // The toolbar items the tips explain.
    void setItems(QWidget* favorite, QWidget* byom, QWidget* shareMedia, QWidget* host);

    QLabel* hostDescriptionText() const;
    QLabel* favoriteDescriptionText() const;
    QLabel* byomDescriptionText() const;
    QLabel* shareMediaDescriptionText() const;
};

} // namespace lc
