/*
 * Turns the exception being handled into the title and text of an error box.
 */
#include "app/ErrorGuard.h"

#include "app/Utf8.h"

#include <QApplication>
#include <QWidget>

#include <new>

namespace zyn {

QString ErrorBoxText(std::string_view Message) {
    std::string text(Message);
    // Compared as unsigned bytes: the last byte of a non-ASCII UTF-8 letter is 0x80 or more and
    // gains a stop, where a signed char would be negative.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return Utf8(text);
}

QString ErrorBoxTitle(const QWidget* Parent) {
    if (Parent != nullptr && !Parent->window()->windowTitle().isEmpty())
        return Parent->window()->windowTitle();
    return QApplication::applicationDisplayName();
}

void ShowCurrentError(TDialogs& Dialogs, QWidget* Parent) {
    std::string message;
    try {
        // Rethrows the current exception to sort it by type; with none being handled this would
        // end the program.
        throw;
    } catch (const std::bad_alloc&) {
        message = "Out of memory";
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown error";
    }
    Dialogs.ShowError(Parent, ErrorBoxTitle(Parent), ErrorBoxText(message));
}

} // namespace zyn
