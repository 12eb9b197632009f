#pragma once

// A drop-down (a combo box) whose arrow is one of the program's pictures, drawn by the drop-down itself
// where its style sheet places the arrow: the sheet's "::down-arrow" gives the arrow's size and no image.
// An image named in a style sheet is read through an icon, and an icon of an SVG file loads the SVG icon
// engine and the SVG library with it; of any other file, every image-format plugin, to guess its format.
// The picture comes from ImageAsset, built into the program as pixels when it is listed among the
// drawings made at build time.

#include <QComboBox>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace lc {

class DropDown : public QComboBox {
    Q_OBJECT
public:
    // `arrow` names the picture (an ImageAsset name), `arrowSize` is its size on screen: the width and
    // height the style sheet gives "::down-arrow".
    DropDown(QString arrow, QSize arrowSize, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString arrowName_;
    QSize arrowSize_;
    // The picture for the screen's scale it was made for.
    QPixmap arrow_;
};

} // namespace lc
