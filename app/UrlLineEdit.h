#pragma once
// The URL field's line edit. It tells text that changes key by key (typed,
// deleted) from text that arrives whole (pasted, dropped, set by the
// program), and says when the user leaves the field: a URL typed key by
// key is split into the fields only when it is complete, never at
// "https://" already.
#include <QLineEdit>

#include <functional>

namespace zyn {

class TUrlLineEdit final : public QLineEdit {
public:
    explicit TUrlLineEdit(QWidget* Parent = nullptr);

    // True while a key the user pressed changes the text.
    bool Typing() const { return FTyping; }
    // Runs when the field loses the keyboard focus.
    std::function<void()> OnLeave;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    bool FTyping = false;
};

} // namespace zyn
