#pragma once

// The first tile of the allow-list grid: opens the application picker when clicked anywhere.

#include <QFont>
#include <QFrame>

#include <functional>

class QLabel;

namespace lc {

class AllowListAddCell : public QFrame {
    Q_OBJECT
public:
    explicit AllowListAddCell(QWidget* parent = nullptr);

    std::function<void()> onTap;

    bool isHovered() const { return hovered_; }
    void applyHoverStyle();
    void applyNormalStyle();
    QLabel* addLabel() const { return addLabel_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Space and Return open the picker as a click does; with the focus the tile looks as under the pointer.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QLabel* addIconImageView_;
    QLabel* addLabel_;
    bool hovered_ = false;
};

// The system font at `pixels`.
QFont allowListFont(int pixels);
// The look both tiles share: background, corner radius and the hover frame.
void styleAllowListTile(QFrame* tile, bool hovered);

} // namespace lc
