#pragma once

// What the update sheets have in common: frameless on the sheet background, laid out again whenever they
// are shown or resized, and ended once (later clicks or notifications find nothing to end).

#include <QDialog>

namespace lc {

class UpdateSheet : public QDialog {
    Q_OBJECT
public:
    explicit UpdateSheet(const QString& name, QWidget* parent = nullptr);

    bool hasEnded() const { return ended_; }

protected:
    // Ends the sheet now, with `result`.
    void dismiss(int result = QDialog::Rejected);
    // Ends it on the next turn of the main queue: notification handlers leave the poster's step first.
    void dismissOnNextTurn();
    virtual void layoutViews() = 0;

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool ended_ = false;
};

} // namespace lc
