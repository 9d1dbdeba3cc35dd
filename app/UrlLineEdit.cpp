#include "app/UrlLineEdit.h"

#include <QKeyEvent>

namespace zyn {

namespace {

// Sets a flag for as long as it lives.
class TFlagged {
public:
    explicit TFlagged(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagged() { FFlag = false; }
    TFlagged(const TFlagged&) = delete;
    TFlagged& operator=(const TFlagged&) = delete;

private:
    bool& FFlag;
};

} // namespace

TUrlLineEdit::TUrlLineEdit(QWidget* Parent) : QLineEdit(Parent) {}

void TUrlLineEdit::keyPressEvent(QKeyEvent* Event) {
    // A paste by the keyboard brings a whole text, as one by the mouse does.
    const bool paste = Event->matches(QKeySequence::Paste) ||
                       (Event->key() == Qt::Key_Insert && Event->modifiers() == Qt::ShiftModifier);
    if (paste) {
        QLineEdit::keyPressEvent(Event);
        return;
    }
    const TFlagged typing(FTyping);
    QLineEdit::keyPressEvent(Event);
}

void TUrlLineEdit::inputMethodEvent(QInputMethodEvent* Event) {
    const TFlagged typing(FTyping); // composed characters are typed too
    QLineEdit::inputMethodEvent(Event);
}

void TUrlLineEdit::focusOutEvent(QFocusEvent* Event) {
    QLineEdit::focusOutEvent(Event);
    // Not while the field's own drop-down list takes the focus for a moment.
    if (Event->reason() != Qt::PopupFocusReason && OnLeave)
        OnLeave();
}

} // namespace zyn
