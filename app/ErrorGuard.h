#pragma once
// No error may leave a handler into the toolkit's event loop: each handler
// runs inside this guard, which shows the error the way the program's
// default error box does and leaves the window usable.
#include "app/Dialogs.h"
#include "platform/Errors.h"

#include <QString>

#include <exception>
#include <string_view>

class QWidget;

namespace zyn {

// The box's text: the message, with a full stop added when its last byte
// sorts after "." (so "Select resource first" gains one, "...value." does not).
QString ErrorBoxText(std::string_view Message);

// The box's title: the title of Parent's window, the one the user sees
// ("WebDav 1.0 demo - Zyncomponents"); the application's name without one.
QString ErrorBoxTitle(const QWidget* Parent);

// Shows the error that is being handled; call only inside a catch block.
void ShowCurrentError(TDialogs& Dialogs, QWidget* Parent);

// Runs Step; an error it raises ends it and is shown in the error box, but
// for a cancel, which the user asked for. Answers whether Step ran to its end.
template <class F> bool RunGuarded(TDialogs& Dialogs, QWidget* Parent, F&& Step) noexcept {
    try {
        Step();
        return true;
    } catch (const ECancelled&) {
        return false;
    } catch (...) {
        try {
            ShowCurrentError(Dialogs, Parent);
        } catch (...) {
            // Showing the box failed too (out of memory): nothing more can be shown.
        }
        return false;
    }
}

} // namespace zyn
