// Placeholder bodies, replaced by the HTTP exchange.
#include "platform/TcpClient.h"
#include "webdav/ZynResManager.h"

namespace zyn {

TZynWebDav::TZynWebDav() : FClient(std::make_unique<TTcpClient>()) {
    FHost = "localhost";
    FPort = 80;
}
TZynWebDav::~TZynWebDav() = default;
void TZynWebDav::PrepareRequest(TDAVMethod Method, const std::string& URI) {
    TRemoteResourceManager::PrepareRequest(Method, URI);
}
void TZynWebDav::Execute(TStream&, TStream&) {}
bool TZynWebDav::Connect() { return false; }
bool TZynWebDav::Disconnect() { return true; }
void TZynWebDav::ReadStatusLine() {}
void TZynWebDav::ReadResponseHeaders() {}
std::int64_t TZynWebDav::ReadChunkSize() { return 0; }

} // namespace zyn
