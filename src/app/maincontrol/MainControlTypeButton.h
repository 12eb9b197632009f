#pragma once

// A layout tile of the moderator's panel: a toggle whose picture fills the tile and whose caption it
// draws itself below the picture, cyan while on and light while off, wrapped and clipped to the tile.

#include <QPushButton>
#include <QString>

namespace lc {

class MainControlTypeButton : public QPushButton {
    Q_OBJECT
public:
    explicit MainControlTypeButton(QWidget* parent = nullptr);

    QString titleText() const { return titleText_; }
    void setTitleText(const QString& text);
    // Pictures by asset name: off (normal) and on (selected).
    void setImages(const QString& offImage, const QString& onImage);
    QString offImage() const { return offImage_; }
    QString onImage() const { return onImage_; }
    // The caption's box inside the tile.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString titleText_;
    QString offImage_;
    QString onImage_;
};

} // namespace lc
