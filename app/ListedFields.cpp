/*
 * Compares the window's host, port and TLS box with the copy taken at the last listing, and
 * refuses to go on when any of the three differs.
 */
#include "app/ListedFields.h"

#include "app/UnDAVmain.h"

#include "platform/Errors.h"
#include "webdav/ZynResManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace zyn {

TConnectionFields ReadConnectionFields(const QComboBox& Host, const QLineEdit& Port,
                                       const QCheckBox& Tls) {
    return {Host.currentText(), Port.text(), Tls.isChecked()};
}

void RequireListedFields(const std::optional<TConnectionFields>& Listed,
                         const TConnectionFields& Now, TZynWebDav& Dav) {
    if (!Listed || *Listed == Now)
        return;
    // Disconnecting comes first, as nothing after the throw would run.
    Dav.Disconnect();
    throw ESocketError("Not connected: the address or the TLS choice changed since the last "
                       "\"Get list\"");
}

void TfrmMain::RequireListedPlace() {
    RequireListedFields(FListedFields, ReadConnectionFields(*edHost, *edPort, *cbTLS), *FDav);
}

} // namespace zyn
