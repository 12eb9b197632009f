#pragma once

// The moderator window's one-page tutorial, laid over the whole window: the window's illustration with
// eight tips beside the controls they explain. A click anywhere tells the delegate.

#include <QList>
#include <QWidget>

namespace lc {

class NonInteractiveTextView;
class TutorialViewDelegate;

class MainControlTutorialView : public QWidget {
    Q_OBJECT
public:
    explicit MainControlTutorialView(QWidget* parent = nullptr);

    TutorialViewDelegate* delegate = nullptr;
    QList<NonInteractiveTextView*> tips() const { return tips_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QList<NonInteractiveTextView*> tips_;
};

} // namespace lc
