#pragma once

// A read-only text view that lets clicks through to the view it sits on (tutorial overlays).

#include <QTextEdit>

namespace lc {

class NonInteractiveTextView : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace lc
