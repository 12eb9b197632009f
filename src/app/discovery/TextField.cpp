#include "app/discovery/TextField.h"

#include <QFocusEvent>

namespace lc {

void TextFieldFocusDelegate::textFieldDidGainFocus(TextField*) {}
void TextFieldFocusDelegate::textFieldDidLoseFocus(TextField*) {}

TextField::TextField(QWidget* parent) : QLineEdit(parent) {}

void TextField::focusInEvent(QFocusEvent* event)
{
    if (focusDelegate_)
        focusDelegate_->textFieldDidGainFocus(this);
    QLineEdit::focusInEvent(event);
}

void TextField::focusOutEvent(QFocusEvent* event)
{
    // A focus change inside a popup (the field's own context menu) does not end the edit.
    if (focusDelegate_ && event->reason() != Qt::PopupFocusReason)
        focusDelegate_->textFieldDidLoseFocus(this);
    QLineEdit::focusOutEvent(event);
}

} // namespace lc
