// The connection settings of the WebDAV client, handed to the engine at
// each of its steps; a setter that changes the place or the TLS settings
// drops a connection opened with the old ones at once.
#include "webdav/HttpExchange.h"
#include "webdav/ZynResManager.h"

namespace zyn {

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
