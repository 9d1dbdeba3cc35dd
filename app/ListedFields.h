#pragma once
// The connection fields (host, port, TLS box) as the last "Get list" copied
// them into the client. The other commands run on the connection that
// listing opened, with its credentials, so they run only while the fields
// still name that place: after the user has changed them, a command drops
// the connection and says so instead of sending anything.
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace zyn {

class TZynWebDav;

struct TConnectionFields {
    QString Host;
    QString Port;
    bool Secure = false;
    bool operator==(const TConnectionFields&) const = default;
};

TConnectionFields ReadConnectionFields(const QComboBox& Host, const QLineEdit& Port,
                                       const QCheckBox& Tls);

// When Listed is set and differs from Now: drops Dav's connection and
// raises ESocketError "Not connected: ...", which asks for "Get list".
// Before any listing (Listed unset) nothing is checked.
void RequireListedFields(const std::optional<TConnectionFields>& Listed,
                         const TConnectionFields& Now, TZynWebDav& Dav);

} // namespace zyn
