#pragma once

// The one-time overlay that explains the home page's toolbar: the favourite, the board's camera and
// microphone, the shared files and the host role. A click anywhere dismisses it.

#include <QList>
#include <QRect>
#include <QWidget>

class QLabel;

namespace lc {

class NonInteractiveTextView;
class TutorialViewDelegate;

class HomeTutorialView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kBackgroundImage = "onboarding_home";
    static constexpr const char* kHostDescriptionKey = "TutorialHostDescription";
    static constexpr const char* kFavoriteDescriptionKey = "TutorialFavoriteDescription";
    static constexpr const char* kBYOMDescriptionKey = "TutorialBYOMDescription";
    static constexpr const char* kShareMediaDescriptionKey = "TutorialShareMediaDescription";
    // The hints sit under the toolbar, each under its item.
    static constexpr int kRowGap = 4;
    static constexpr int kTextHeight = 23;
    static constexpr int kTextPixels = 15;
    static constexpr int kOuterMargin = 4;
    static constexpr int kBYOMLeading = 79;
    static constexpr int kShareMediaTrailing = 75;
    static constexpr int kFrameRadius = 6;

    explicit HomeTutorialView(QWidget* parent = nullptr);

    void setDelegate(TutorialViewDelegate* delegate) { delegate_ = delegate; }
    // The toolbar items the texts talk about, in this view's coordinates; framed on the backdrop. The
    // texts start below the lowest of them.
    void setHighlights(const QList<QRect>& items);
    // Which items the toolbar shows: the hint of a hidden one is left out.
    void setShownItems(bool favorite, bool byom, bool shareMedia, bool host);

    NonInteractiveTextView* hostDescriptionText() const { return hostDescriptionText_; }
    NonInteractiveTextView* favoriteDescriptionText() const { return favoriteDescriptionText_; }
    NonInteractiveTextView* byomDescriptionText() const { return byomDescriptionText_; }
    NonInteractiveTextView* shareMediaDescriptionText() const { return shareMediaDescriptionText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    NonInteractiveTextView* makeText(const char* key, Qt::Alignment alignment);
    void layoutTexts();

    TutorialViewDelegate* delegate_ = nullptr;
    QLabel* bgImage_;
    NonInteractiveTextView* favoriteDescriptionText_;
    NonInteractiveTextView* byomDescriptionText_;
    NonInteractiveTextView* shareMediaDescriptionText_;
    NonInteractiveTextView* hostDescriptionText_;
    QList<QRect> highlights_;
};

} // namespace lc
