// The WebDAV client's side of the HTTP exchange: its settings and buffers
// handed to the engine beneath it (HttpExchange.h), and what the engine
// read mirrored into the client's fields.
#include "platform/Errors.h"
#include "platform/TcpClient.h"
#include "webdav/HttpExchange.h"
#include "webdav/ZynResManager.h"

#include <new>

namespace zyn {

TZynWebDav::TZynWebDav()
    : FEngine(std::make_unique<THttpExchange>(TExchangeBuffers{
          FRequestHeaders, FResponseHeaders, FStatusLine, FStatusCode, FStatusText})),
      FClient(&FEngine->Client()) {
    FHost = "localhost";
    FPort = 80;
    FEngine->OnConnect = [this] { return Connect(); };
}

TZynWebDav::~TZynWebDav() = default;

void TZynWebDav::Cancel() noexcept {
    FEngine->Cancel();
}

void TZynWebDav::RunCommand(const std::function<void()>& Steps) {
    FEngine->RunCommand(Steps);
}

void TZynWebDav::SetExchangeLog(TExchangeLog* Log) {
    FEngine->SetExchangeLog(Log);
}

TExchangeLog* TZynWebDav::ExchangeLog() const {
    return FEngine->ExchangeLog();
}

void TZynWebDav::PrepareRequest(TDAVMethod Method, const std::string& URI) {
    THttpExchange& engine = Engine();
    engine.RefuseAmbiguousUser();
    TRemoteResourceManager::PrepareRequest(Method, URI);
    engine.WriteRequestHead(DAVMethodNames.at(Method), URI);
}

bool TZynWebDav::Connect() {
    return Engine().Connect();
}

TRequestUrl TZynWebDav::SettingsUrl(std::string Target) const {
    // As the last exchange or connect began; the settings are handed to the
    // engine then.
    return FEngine->SettingsUrl(std::move(Target));
}

void TZynWebDav::SetProxy(const std::string& Value) {
    TProxySetting setting = ParseProxy(Value);
    // A connection opened through another proxy (or none) is not the one asked for.
    if (Value != FProxy)
        FEngine->Disconnect();
    FProxy = Value;
    FProxySetting = std::move(setting);
}

bool TZynWebDav::Disconnect() {
    return FEngine->Disconnect();
}

void TZynWebDav::Execute(TStream& RequestBody, TStream& ResponseBody) {
    ExecuteInto(RequestBody, ResponseBody, {});
}

void TZynWebDav::ExecuteInto(TStream& RequestBody, TStream& ResponseBody,
                             const TBodyChoice& Choose) {
    try {
        SendAndRead(RequestBody, ResponseBody, Choose);
    } catch (const std::bad_alloc&) {
        // What was read is given back, and the rest of the answer, unread,
        // must not become the next one.
        FEngine->Disconnect();
        FResponseBody.Clear();
        FResponseBody.ShrinkToFit();
        throw EMemoryError("Out of memory during the exchange");
    }
}

void TZynWebDav::SendAndRead(TStream& RequestBody, TStream& ResponseBody,
                             const TBodyChoice& Choose) {
    THttpExchange& engine = Engine();
    // Depth follows the selection, not the method: with a collection selected
    // every request says "Depth: infinity". Callers and saved captures rely on it.
    const TResourcePtr selected = Selected();
    TExchangeRequest request;
    request.DepthInfinity = selected != nullptr && IsDirectory(*selected);
    request.ContentType = &FContentType;
    request.Choose = Choose ? &Choose : nullptr;
    if (FOnProgress)
        engine.OnProgress = [this](const TTransferProgress& P) { FOnProgress(*this, P); };
    else
        engine.OnProgress = nullptr;
    try {
        engine.Exchange(RequestBody, ResponseBody, request);
    } catch (...) {
        MirrorExchange();
        throw;
    }
    MirrorExchange();
}

void TZynWebDav::MirrorHead() {
    const TAnswerHead& head = FEngine->Head();
    FChunked = head.Mode == bfChunked;
    FContentLength = head.Length;
}

void TZynWebDav::MirrorExchange() {
    MirrorHead();
    FEarlierHops.clear();
    for (const THopLines& hop : FEngine->EarlierHops())
        FEarlierHops.push_back({hop.Request, hop.Response});
    FLastUrl = FEngine->LastUrl();
    FRedirected = FEngine->Redirected();
}

void TZynWebDav::ReadAnswer(TStream& ResponseBody) {
    try {
        Engine().ReadAnswer(ResponseBody);
    } catch (...) {
        MirrorHead();
        throw;
    }
    MirrorHead();
}

void TZynWebDav::ReadStatusLine() {
    Engine().ReadStatusLine();
}

void TZynWebDav::ReadResponseHeaders() {
    try {
        Engine().ReadResponseHeaders();
    } catch (...) {
        MirrorHead();
        throw;
    }
    MirrorHead();
}

std::int64_t TZynWebDav::ReadChunkSize() {
    return Engine().ReadChunkSize();
}

} // namespace zyn
