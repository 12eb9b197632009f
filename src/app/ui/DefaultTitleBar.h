#pragma once

// The application's title bar: a strip in the title-bar colour with the window's title centred.

#include <QWidget>

class QLabel;
class QMainWindow;

namespace lc {

class DefaultTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    static constexpr int kLabelTop = 2;
    static constexpr const char* kDefaultTitle = "Lumacaster 2";

    explicit DefaultTitleBar(QWidget* parent = nullptr);
    QLabel* listName() const { return listName_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* listName_;
};

// Names a main window `title`. Only a window without a frame of the desktop's (which would show the title in
// its own title bar) gets the application's title bar with `title` centred; calling it again replaces the
// bar.
void setDefaultTitleBar(QMainWindow* window, const QString& title);

} // namespace lc
