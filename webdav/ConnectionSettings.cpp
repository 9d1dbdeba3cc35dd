// The connection settings of the WebDAV client and the open connection:
// a connection serves only the settings it was opened with, so that a
// request (and its credentials) never goes out in the clear, or to another
// server, after the caller has asked for TLS or for another place.
#include "platform/TcpClient.h"
#include "webdav/ZynResManager.h"

namespace zyn {

void TZynWebDav::RememberConnectionSettings() {
    FConnectedWith = {FHost, FPort, FSecure, FCaFile, FTrustedFingerprints};
}

void TZynWebDav::DropOutdatedConnection() {
    if (!FClient->Connected())
        return;
    const TConnectionSettings& c = FConnectedWith;
    if (c.Host != FHost || c.Port != FPort || c.Secure != FSecure || c.CaFile != FCaFile ||
        c.TrustedFingerprints != FTrustedFingerprints)
        FClient->Disconnect();
}

void TZynWebDav::SetHost(const std::string& Value) {
    TRemoteResourceManager::SetHost(Value);
    DropOutdatedConnection();
}

void TZynWebDav::SetPort(std::int32_t Value) {
    TRemoteResourceManager::SetPort(Value);
    DropOutdatedConnection();
}

void TZynWebDav::SetSecure(bool Value) {
    FSecure = Value;
    DropOutdatedConnection();
}

void TZynWebDav::SetCaFile(const std::string& Value) {
    FCaFile = Value;
    DropOutdatedConnection();
}

void TZynWebDav::SetTrustedFingerprints(const std::vector<std::string>& Value) {
    FTrustedFingerprints = Value;
    DropOutdatedConnection();
}

} // namespace zyn
