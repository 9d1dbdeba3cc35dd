#pragma once
// Enter (the main key or the keypad's) as a desktop window's users expect
// it: in a connection field it runs the window's default command, on a list
// row it does what a double-click does. An event filter, so the watched
// controls keep every other key.
#include <QObject>

#include <functional>

class QWidget;

namespace zyn {

class TEnterKey final : public QObject {
public:
    // Action runs on each Enter pressed in a watched widget; the key is then
    // taken. A key held down runs it once, not once per repeat.
    TEnterKey(QObject* Parent, std::function<void()> Action);

    void Watch(QWidget* Widget);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::function<void()> FAction;
};

} // namespace zyn
