#pragma once

// The pen strip of the board view's tool bar: the screen cast's strip (four pens, blue at first, clear
// all and undo) in the tool bar's look, a row of 29 x 24 buttons one point apart on a faint white
// ground, 179 x 24 in all.

#include "app/castkit/AnnotationColorFloatingBar.h"

namespace lc {

using AnnotationColorBarDelegate = AnnotationColorFloatingBarDelegate;

class AnnotationColorBar : public AnnotationColorFloatingBar {
    Q_OBJECT
public:
    static constexpr QSize kButtonSize{29, 24};
    static constexpr QSize kBarSize{180, 24};

    explicit AnnotationColorBar(QWidget* parent = nullptr);
};

} // namespace lc
