#pragma once
// A URL typed or pasted into the window's URL field: "https://" or
// "http://" at its start chooses TLS or plain HTTP, and a port and a path
// after the host go to their own fields.
#include <QString>

namespace zyn {

struct TTypedUrl {
    bool HasScheme = false; // the text starts with "https://" or "http://"
    bool Secure = false;    // it was "https://"
    QString Host;           // the host without brackets, user name or port
    QString Port;           // digits after the host, "" when none
    QString Path;           // from the first "/" after the host on, "" when none
};

// Splits Text when it starts with a scheme (any letter case); otherwise
// answers HasScheme false and leaves the rest empty.
TTypedUrl SplitTypedUrl(const QString& Text);

} // namespace zyn
