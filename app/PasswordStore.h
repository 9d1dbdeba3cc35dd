#pragma once
// Passwords kept in the system keyring (the Secret Service on Linux, through
// QtKeychain), one per site key. Nothing else in the program holds a password
// beyond the password box: never a file, the settings, a log or a pane. No
// fallback to a plain file is ever used.
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace zyn {

class TPasswordStore final : public QObject {
public:
    // The keyring entries are filed under this service name.
    static const QString Service;

    explicit TPasswordStore(QObject* Parent = nullptr) : QObject(Parent) {}

    // Why no password can be kept on this machine now, in the user's words
    // (no keyring support built in, no D-Bus session, no Secret Service);
    // empty when the keyring can be used.
    static QString Unavailable();

    // Each answers once, later, on this object's thread: Error is empty on
    // success. Read answers no password (and no error) when none is kept.
    using TReadDone = std::function<void(std::optional<QString> Password, QString Error)>;
    using TDone = std::function<void(QString Error)>;
    void Read(const QString& Key, TReadDone Done);
    void Write(const QString& Key, const QString& Password, TDone Done);
    // Removes the password kept for Key; none kept is no error.
    void Forget(const QString& Key, TDone Done);
};

} // namespace zyn
