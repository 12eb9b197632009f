#pragma once

// A text field that tells its owner when it takes the keyboard focus and when editing in it ends; the
// discovery page opens its list of recent pairing codes on the first.

#include <QLineEdit>

namespace lc {

class TextField;

// Both callbacks are optional: the defaults do nothing.
class TextFieldFocusDelegate {
public:
    virtual ~TextFieldFocusDelegate() = default;
    virtual void textFieldDidGainFocus(TextField* field);
    virtual void textFieldDidLoseFocus(TextField* field);
};

class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    void setFocusDelegate(TextFieldFocusDelegate* delegate) { focusDelegate_ = delegate; }
    TextFieldFocusDelegate* focusDelegate() const { return focusDelegate_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TextFieldFocusDelegate* focusDelegate_ = nullptr;
};

} // namespace lc
