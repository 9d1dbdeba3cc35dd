// The connection settings of the WebDAV client and the open connection:
// a connection serves only the settings it was opened with, so that a
// request (and its credentials) never goes out in the clear, or to another
// server, after the caller has asked for TLS or for another place.
#include "platform/TcpClient.h"
#include "webdav/HttpExchange.h"
#include "webdav/ZynResManager.h"

namespace zyn {

void THttpExchange::DropOutdatedConnection() {
    if (!FClient->Connected())
        return;
    const TConnectionSettings& c = FConnectedWith;
    const TExchangeSettings& s = Settings;
    if (c.Host != s.Host || c.Port != s.Port || c.Secure != s.Secure || c.CaFile != s.CaFile ||
        c.TrustedFingerprints != s.TrustedFingerprints)
        FClient->Disconnect();
}

THttpExchange& TZynWebDav::Engine() {
    TExchangeSettings& s = FEngine->Settings;
    s.Host = FHost;
    s.Port = FPort;
    s.User = FUser;
    s.Password = FPassword;
    s.Secure = FSecure;
    s.CaFile = FCaFile;
    s.TrustedFingerprints = FTrustedFingerprints;
    s.Proxy = FProxySetting;
    s.FollowRedirects = FFollowRedirects;
    s.MaxAnswerBody = MaxAnswerBody;
    s.MaxAnswerExpansion = MaxAnswerExpansion;
    return *FEngine;
}

void TZynWebDav::DropOutdatedConnection() {
    Engine().DropOutdatedConnection();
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
