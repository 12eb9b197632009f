#pragma once

// The frame around the picker's search field; tells when the mouse enters or leaves it.

#include <QWidget>

#include <functional>

namespace lc {

class AppSearchContainer : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    std::function<void(bool inside)> onHoverChanged;
    void setBorderColor(const QColor& color);
    QColor borderColor() const { return border_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor border_ = Qt::white;
};

} // namespace lc
