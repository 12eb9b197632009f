#pragma once

// The body of the home page: the two sections of category buttons (the screen and the board's screen;
// videos, photos and the camera), the disconnect button and the do-not-disturb banner. It holds no
// session logic: it drops clicks the session cannot take and hands the rest to its delegate.

#include "app/core/FeatureCategory.h"

#include <QWidget>

#include <array>

class QLabel;
class QPushButton;

namespace lc {

class HomeBigButton;
class HomeButton;

class HomeViewDelegate {
public:
    virtual ~HomeViewDelegate() = default;
    virtual void didCategoryClick(FeatureCategory category) = 0;
    virtual void didDisconnectClick() = 0;
};

class HomeView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kUpdateFeatureButton = "updateFeatureButton";
    static constexpr const char* kMirrorButtonTitleKey = "HomeMirrorButtonTitle";
    static constexpr const char* kMirroringButtonTitleKey = "HomeMirroringButtonTitle";
    static constexpr int kWidth = 426;
    // The page from the top of the banner to below the disconnect button.
    static constexpr int kHeight = 596;

    explicit HomeView(QWidget* parent = nullptr);

    void setDelegate(HomeViewDelegate* delegate) { delegate_ = delegate; }

    QLabel* screenSharingContentText() const { return screenSharingContentText_; }
    HomeBigButton* screenButton() const { return screenButton_; }
    HomeBigButton* ifpButton() const { return ifpButton_; }
    QLabel* mediaShareContentText() const { return mediaShareContentText_; }
    HomeButton* videoButton() const { return videoButton_; }
    HomeButton* cameraButton() const { return cameraButton_; }
    HomeButton* imageButton() const { return imageButton_; }
    QPushButton* disconnectButton() const { return disconnectButton_; }
    QWidget* doNotDisturbView() const { return doNotDisturbView_; }
    QLabel* doNotDisturbText() const { return doNotDisturbText_; }
    // The button of a feature, none for FeatureCategory::none.
    HomeButton* button(FeatureCategory category) const;
    // The five category buttons, by tag.
    std::array<HomeButton*, 5> categoryButtons() const;

    // Whether a click on `clicked` reaches the delegate: never while a casting window is still opening or
    // the board has not closed the previous cast, and not for a second click on the running feature
    // (screen always passes, its button turns casting off).
    static bool acceptsClick(bool needWaitClose, bool needWaitReady, FeatureCategory active, FeatureCategory clicked);

    // Actions of the buttons.
    void didCategoryClick(HomeButton* sender);
    void didDisconnectClick();

private:
    QLabel* makeSectionTitle(const char* key);
    HomeBigButton* makeBigButton(FeatureCategory category, const char* image, const char* titleKey);
    HomeButton* makeButton(FeatureCategory category, const char* image, const char* titleKey);
    void setUpButton(HomeButton* button, FeatureCategory category, const char* image, const char* titleKey);
    void layoutViews();

    HomeViewDelegate* delegate_ = nullptr;
    QLabel* screenSharingContentText_;
    HomeBigButton* screenButton_;
    HomeBigButton* ifpButton_;
    QWidget* line_;
    QLabel* mediaShareContentText_;
    HomeButton* videoButton_;
    HomeButton* cameraButton_;
    HomeButton* imageButton_;
    QPushButton* disconnectButton_;
    QWidget* doNotDisturbView_;
    QLabel* doNotDisturbImage_;
    QLabel* doNotDisturbText_;
};

} // namespace lc
