#pragma once

// An application tile of the allow-list grid: icon, name (cut at its end) and a remove button that
// shows while the mouse is over the tile. An application that is not installed is shown dimmed, with
// a note, and can be removed like any other.

#include <QFrame>
#include <QPixmap>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace lc {

class AllowListAppCell : public QFrame {
    Q_OBJECT
public:
    explicit AllowListAppCell(QWidget* parent = nullptr);

    std::function<void()> onRemove;

    void configure(const QString& name, const std::optional<QPixmap>& icon, bool isAvailable);
    void applyHoverStyle();
    void applyNormalStyle();

    bool isHovered() const { return hovered_; }
    QLabel* appNameLabel() const { return appNameLabel_; }
    QLabel* appIconView() const { return appIconView_; }
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateName();

    QLabel* appIconView_;
    QLabel* appNameLabel_;
    QPushButton* cancelButton_;
    QString name_;
    bool available_ = true;
    bool hovered_ = false;
};

} // namespace lc
