/*
 * Turns a plain Enter in any watched widget into one call of FAction; one object can serve several
 * widgets, and other keys pass on to the control.
 */
#include "app/EnterKey.h"

#include <QKeyEvent>
#include <QWidget>

namespace zyn {

TEnterKey::TEnterKey(QObject* Parent, std::function<void()> Action)
    : QObject(Parent), FAction(std::move(Action)) {}

void TEnterKey::Watch(QWidget* Widget) {
    Widget->installEventFilter(this);
}

bool TEnterKey::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() != QEvent::KeyPress)
        return QObject::eventFilter(Watched, Event);
    auto* key = static_cast<QKeyEvent*>(Event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Ctrl+Enter and the like are left to the control.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Repeats are swallowed as well, so a held key does not reach the control.
    if (!key->isAutoRepeat())
        FAction();
    return true;
}

} // namespace zyn
