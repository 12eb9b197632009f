#pragma once

// A small developer window that shows and edits the four capture settings the board normally sets with
// its "cast" message. Confirming (the button, or Return) writes them (CaptureDebugParameters) and hides
// the window; showing it again refills the fields. No menu offers it: the application's main window opens
// it with Ctrl+Alt+Shift+D. Main thread.

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace lc {

class CaptureDebugViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kWindowSize{426, 248};
    static constexpr const char* kShortcut = "Ctrl+Alt+Shift+D";

    explicit CaptureDebugViewController(QWidget* parent = nullptr);

    // Shows the one window of this process, made on first use.
    static void openScreencaptureDebugWindow();

    void didEditParameters();

    QLineEdit* capturerResolutionText() const { return fields_[0]; }
    QLineEdit* capturerFPSText() const { return fields_[1]; }
    QLineEdit* capturerMaximumBitrateText() const { return fields_[2]; }
    QLineEdit* capturerMinimumBitrateText() const { return fields_[3]; }
    QPushButton* editButton() const { return editButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* fields_[4];
    QPushButton* editButton_;
};

} // namespace lc
