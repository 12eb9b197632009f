#pragma once

// One row of a board list: the favourite star and the board's name, over a faint bottom line.

#include <QWidget>

class QFrame;
class QLabel;

namespace lc {

class DiscoveryTableCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kFavoriteImage = "connect_page_icon_favorit";
    static constexpr int kFavoriteSize = 24;
    static constexpr int kNameLeading = 29;
    static constexpr int kNameTrailing = 5;
    static constexpr int kLineLeading = 36;

    explicit DiscoveryTableCell(QWidget* parent = nullptr);

    QLabel* favoriteImage() const { return favoriteImage_; }
    QLabel* deviceName() const { return deviceName_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* favoriteImage_;
    QLabel* deviceName_;
};

} // namespace lc
