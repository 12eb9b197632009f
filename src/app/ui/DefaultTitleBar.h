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

// Gives a main window the application's title bar with `title` centred; calling it again replaces the
// bar. A frameless window has no title bar to dress and is left as it is, apart from its title.
void setDefaultTitleBar(QMainWindow* window, const QString& title);

} // namespace lc
