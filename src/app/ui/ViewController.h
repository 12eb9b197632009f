#pragma once

// The content of the main window at one moment (discovery, home, main control, ...). Sheets are
// window-modal dialogs presented on it; when one closes, the controller's dismissal handling reads
// how it ended.

#include <QWidget>

class QDialog;

namespace lc {

// How dark the window behind an open sheet gets.
inline constexpr double kSheetBackdropOpacity = 0.35;

class ViewController : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Shows `sheet` window-modal over this controller's window. The sheet is deleted after the
    // dismissal handling has run.
    void presentAsSheet(QDialog* sheet);
    // The same on a window whose content reads no sheet outcomes (a consent page): the sheet handles
    // its own buttons and is deleted when it closes.
    static void presentAsSheet(QWidget* window, QDialog* sheet);
    // Shows `sheet` window-modal over `window`, another top-level window than this controller's, while this
    // controller reads how it ended. The sheet goes with this controller.
    void presentAsSheetOn(QWidget* window, QDialog* sheet);
    // Runs after a sheet presented on this controller has closed; controllers read its outcome here.
    virtual void dismissViewController(QDialog* sheet);

    // On the next turn of the main queue, makes `next` the content of this controller's window,
    // keeping the window's frame. Nothing happens when this controller is in no main window.
    void switchWindowContent(QWidget* next);

    // The sheet currently attached to `window`, if any.
    static QDialog* attachedSheet(const QWidget* window);

private:
    static void attach(QWidget* window, QDialog* sheet, ViewController* presenterOrNull);
};

} // namespace lc
