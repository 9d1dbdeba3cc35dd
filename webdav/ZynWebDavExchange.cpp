// The HTTP exchange of the WebDAV client: the request head, the answer's
// status line and headers, and its body by length, in chunks, or up to the
// server's close, over one kept-alive connection.
#include "platform/Authority.h"
#include "platform/Errors.h"
#include "platform/TcpClient.h"
#include "platform/TextUtils.h"
#include "webdav/AnswerBody.h"
#include "webdav/ExchangeMarks.h"
#include "webdav/StatusLine.h"
#include "webdav/ZynResManager.h"

#include <limits>
#include <memory>
#include <new>

namespace zyn {

namespace {

// Limits on what one answer may send before its body.
constexpr std::size_t MaxHeaderLine = 64 * 1024;
constexpr int MaxHeaderLines = 1000;
constexpr int MaxInterimAnswers = 100;
// Codings one body may be sent with (content and transfer codings but
// chunked, together): each costs a decoder, and no server stacks more.
constexpr std::size_t MaxCodings = 5;

// Raises the limit's error once the codings named so far are too many.
void RefuseStackedCodings(std::size_t Count) {
    if (Count > MaxCodings)
        throw EProtocolError("More than " + std::to_string(MaxCodings) + " codings in the answer");
}

// The bytes of Line with CR, LF and NUL made visible, for an error message.
std::string Visible(std::string_view Line) {
    std::string out;
    for (char c : Line) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

// A line holding CR, LF or NUL would split the request or cut it short.
void RefuseLineBreaks(std::string_view Line, bool IsRequestLine) {
    if (Line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos)
        return;
    throw ERequestError(std::string(IsRequestLine ? "Request line" : "Header line") +
                        " holds CR, LF or NUL: \"" + Visible(Line) + "\"");
}

// Whether the comma-separated Value holds Token (ASCII case ignored).
bool HasToken(std::string_view Value, std::string_view Token) {
    while (!Value.empty()) {
        std::size_t comma = Value.find(',');
        if (SameText(TrimView(Value.substr(0, comma)), Token))
            return true;
        if (comma == std::string_view::npos)
            break;
        Value.remove_prefix(comma + 1);
    }
    return false;
}

// A line's text for an error message, shortened when long.
std::string Quoted(std::string_view Line) {
    constexpr std::size_t Shown = 80;
    if (Line.size() <= Shown)
        return std::string(Line);
    return std::string(Line.substr(0, Shown)) + "...";
}

// Reads one line of the answer's head, raising the limit's error when longer.
std::string ReadHeadLine(TTcpClient& Client, const char* What) {
    std::string line;
    if (!Client.ReadLn(line, MaxHeaderLine))
        throw EProtocolError(std::string(What) + " longer than " + std::to_string(MaxHeaderLine) +
                             " bytes");
    return line;
}

// The span of one exchange step (Connect, or Execute with the Connect it may
// make): its outermost start forgets a Cancel made before it, so that a late
// Cancel never ends the next exchange.
class TExchangeSpan {
public:
    TExchangeSpan(TTcpClient& Client, int& Depth) : FDepth(Depth) {
        if (FDepth++ == 0)
            Client.ResetCancel();
    }
    ~TExchangeSpan() { --FDepth; }
    TExchangeSpan(const TExchangeSpan&) = delete;
    TExchangeSpan& operator=(const TExchangeSpan&) = delete;

private:
    int& FDepth;
};

// Counts the bodies of one exchange for FOnProgress, when it is set, and
// unhooks the meter however the exchange ends.
class TProgressHook {
public:
    TProgressHook(TZynWebDav& Dav, TTcpClient& Client, std::int64_t SendTotal) : FClient(Client) {
        if (!Dav.FOnProgress)
            return;
        FMeter = std::make_unique<TProgressMeter>(
            [&Dav](const TTransferProgress& P) { Dav.FOnProgress(Dav, P); });
        FMeter->Begin(SendTotal);
        FClient.Meter = FMeter.get();
    }
    ~TProgressHook() {
        if (FMeter)
            FClient.Meter = nullptr;
    }
    TProgressHook(const TProgressHook&) = delete;
    TProgressHook& operator=(const TProgressHook&) = delete;
    void Finish() {
        if (FMeter)
            FMeter->Finish();
    }

private:
    TTcpClient& FClient;
    // Made only when a callback is set (nothing to pay otherwise); on the
    // heap, where GCC 12 sees no maybe-uninitialised member in optimised
    // sanitizer builds.
    std::unique_ptr<TProgressMeter> FMeter;
};

// Basic credentials join the user name and the password with a colon, so a
// user name holding one could be read as another user ("a:b" and "c" send
// the same line as "a" and "b:c"); the server would decide which.
void RefuseAmbiguousUser(const std::string& User) {
    if (User.find(':') != std::string::npos)
        throw ERequestError("User name \"" + Visible(User) +
                            "\" holds \":\", which Basic credentials cannot carry");
}

} // namespace

std::string ProxyCredentials(const TProxySetting& Proxy) {
    if (Proxy.User.empty())
        return {};
    return "Basic " + EncodeText(1, Proxy.User + ":" + Proxy.Password);
}

void TZynWebDav::Cancel() noexcept {
    FClient->Cancel();
}

void TZynWebDav::RunCommand(const std::function<void()>& Steps) {
    const TExchangeSpan span(*FClient, FExchangeDepth);
    Steps();
}

TZynWebDav::TZynWebDav()
    : FClient(std::make_unique<TTcpClient>()), FMarks(std::make_unique<TExchangeMarks>()) {
    FHost = "localhost";
    FPort = 80;
}

TZynWebDav::~TZynWebDav() = default;

void TZynWebDav::PrepareRequest(TDAVMethod Method, const std::string& URI) {
    RefuseAmbiguousUser(FUser);
    TRemoteResourceManager::PrepareRequest(Method, URI);
    FRequestHeaders.Add(std::string(DAVMethodNames.at(Method)) + " " + URI + " HTTP/1.1");
    FRequestHeaders.Add("Cache-Control: no-cache");
    FRequestHeaders.Add("Pragma: no-cache");
    FRequestHeaders.Add("Accept: */*");
    FRequestHeaders.Add("Accept-Encoding: deflate");
    // The client's own name, byte for byte: servers' rules and saved captures match on it.
    FRequestHeaders.Add("User-Agent: ZynWebDAV/1.0 (compatible; MSIE 6.0; Mozilla 1.0 )");
    // The target's authority: the port when it is not the scheme's own, an
    // IPv6 literal in brackets. Servers build redirects and hrefs from it.
    FRequestHeaders.Add("Host: " + AuthorityText(FHost, FPort, FSecure));
    // Basic with the first request, unless the server has asked for Digest:
    // then the hops write the Digest line for each request instead.
    if (!FUser.empty() && FDigest.Origin != OriginText(FHost, FPort, FSecure))
        FRequestHeaders.Add("Authorization: Basic " + EncodeText(1, FUser + ":" + FPassword));
}

bool TZynWebDav::Connect() {
    const TExchangeSpan span(*FClient, FExchangeDepth);
    ConnectTo(SettingsUrl());
    return FClient->Connected();
}

TRequestUrl TZynWebDav::SettingsUrl(std::string Target) const {
    // "[::1]" and "::1" name the same server.
    return TRequestUrl{FSecure, UnbracketedHost(FHost), FPort, std::move(Target)};
}

void TZynWebDav::ConnectTo(const TRequestUrl& Url) {
    if (FClient->Connected())
        FClient->Disconnect();
    FClient->Host = Url.Host;
    FClient->Port = Url.Port;
    FClient->Secure = Url.Secure;
    FClient->CaFile = FCaFile;
    FClient->TrustedFingerprints = FTrustedFingerprints;
    FClient->ProxyHost = FProxySetting.Host;
    FClient->ProxyPort = FProxySetting.Port;
    FClient->ProxyAuthorization = ProxyCredentials(FProxySetting);
    RememberConnectionSettings();
    const auto began = TExchangeMarks::TClock::now();
    FClient->Connect();
    if (FExchangeLog != nullptr)
        FMarks->NoteConnected(*FClient, began);
    FFreshConnection = true;
}

void TZynWebDav::SetProxy(const std::string& Value) {
    TProxySetting setting = ParseProxy(Value);
    // A connection opened through another proxy (or none) is not the one asked for.
    if (Value != FProxy)
        FClient->Disconnect();
    FProxy = Value;
    FProxySetting = std::move(setting);
}

bool TZynWebDav::ConnectionServes(const TRequestUrl& Url) const {
    return FClient->Connected() && FClient->Secure == Url.Secure && FClient->Port == Url.Port &&
           SameText(FClient->Host, Url.Host);
}

bool TZynWebDav::Disconnect() {
    FClient->Disconnect();
    return !FClient->Connected();
}

void TZynWebDav::Execute(TStream& RequestBody, TStream& ResponseBody) {
    try {
        SendAndRead(RequestBody, ResponseBody);
    } catch (const std::bad_alloc&) {
        // What was read is given back, and the rest of the answer, unread,
        // must not become the next one.
        FClient->Disconnect();
        FResponseBody.Clear();
        FResponseBody.ShrinkToFit();
        throw EMemoryError("Out of memory during the exchange");
    }
}

void TZynWebDav::SendAndRead(TStream& RequestBody, TStream& ResponseBody) {
    if (FExchangeLog != nullptr && !FRecording)
        return LoggedSendAndRead(RequestBody, ResponseBody);
    const TExchangeSpan span(*FClient, FExchangeDepth);
    const std::int64_t bodySize = RequestBody.Size();
    // Nothing leaves before every line is known to be one line.
    for (int i = 0; i < FRequestHeaders.Count(); ++i)
        RefuseLineBreaks(FRequestHeaders[i], i == 0);
    if (bodySize > 0)
        RefuseLineBreaks(FContentType, false);

    DropOutdatedConnection();
    // A kept-alive connection that the server has closed meanwhile would take
    // the request and then fail; open a fresh one instead. One that the last
    // exchange's redirect left open to another server is dropped too.
    if (FClient->Connected() && (FClient->IsStale() || !ConnectionServes(SettingsUrl())))
        FClient->Disconnect();
    if (!FClient->Connected())
        Connect();

    // Depth follows the selection, not the method: with a collection selected
    // every request says "Depth: infinity". Callers and saved captures rely on it.
    if (TResourcePtr selected = Selected(); selected != nullptr && IsDirectory(*selected))
        FRequestHeaders.Add("Depth: infinity");
    if (bodySize > 0)
        FRequestHeaders.Add("Content-Type: " + FContentType);
    FRequestHeaders.Add("Content-Length: " + std::to_string(bodySize));

    TProgressHook progress(*this, *FClient, bodySize);
    RunHops(RequestBody, ResponseBody);
    progress.Finish();
}

void TZynWebDav::SendOnce(TStream& RequestBody, TStream& ResponseBody) {
    if (FExchangeLog != nullptr && !FRecordingHop)
        return LoggedSendOnce(RequestBody, ResponseBody);
    const std::int64_t bodySize = RequestBody.Size();
    bool answered = false;
    try {
        FClient->Write(FRequestHeaders.Text("\r\n") + "\r\n", bodySize > 0);
        if (bodySize > 0)
            FClient->WriteStream(RequestBody, bodySize);
        if (FExchangeLog != nullptr)
            FMarks->Sent = TExchangeMarks::TClock::now();
    } catch (const ESocketError&) {
        // A server may answer before it has taken the whole request (a 401
        // or 413 right after the head) and then close or stop reading; its
        // answer, not the failed send, is the exchange's result.
        answered = ReadEarlyAnswer(ResponseBody);
        if (!answered) {
            FClient->Disconnect();
            throw;
        }
    } catch (...) {
        // Part of a request may be on the wire: the connection is unusable.
        FClient->Disconnect();
        throw;
    }
    if (!answered) {
        ReadAnswer(ResponseBody);
        // The server has answered: it has taken every byte of the request.
        FClient->SettleSent();
    }
}

bool TZynWebDav::ReadEarlyAnswer(TStream& ResponseBody) {
    if (!FClient->Connected() || !FClient->HasInput())
        return false;
    try {
        ReadAnswer(ResponseBody);
    } catch (const ECancelled&) {
        throw; // the user's Cancel, not the send's failure, ends the exchange
    } catch (const EZynError&) {
        return false; // no whole answer: the send's error tells more
    }
    // The request was cut short: the server cannot tell where the next one starts.
    FClient->Disconnect();
    return true;
}

void TZynWebDav::ReadAnswer(TStream& ResponseBody) {
    // Set when an answer without a body announced one: whatever the server
    // sends after its head is no next answer.
    bool announcedBody = false;
    try {
        // Interim answers (100 Continue, 102 Processing, 103 ...) are dropped.
        for (int interim = 0;; ++interim) {
            if (interim > MaxInterimAnswers)
                throw EProtocolError("More than " + std::to_string(MaxInterimAnswers) +
                                     " interim answers");
            ReadStatusLine();
            ReadResponseHeaders();
            if (FStatusCode < 100 || FStatusCode > 199)
                break;
            announcedBody = announcedBody || AnnouncesBody();
        }
        const bool headRequest =
            FRequestHeaders.Count() > 0 && FRequestHeaders[0].rfind("HEAD ", 0) == 0;
        // These answers end with their head, whatever their headers announce.
        const bool bodiless = headRequest || FStatusCode == 204 || FStatusCode == 304;
        announcedBody = announcedBody || (bodiless && AnnouncesBody());
        if (TProgressMeter* meter = FClient->Meter)
            meter->SetReceiveTotal(FStatusCode <= 0 || bodiless ? 0
                                   : FLengthKnown && !FChunked && FContentLength >= 0
                                       ? FContentLength
                                       : -1);
        if (FStatusCode > 0 && !bodiless) {
            const bool inMemory = ResponseBody.KeptInMemory();
            TAnswerBody body(ResponseBody, FCodings, inMemory ? MaxAnswerBody : 0,
                             inMemory ? MaxAnswerExpansion : 0);
            TStream* sink = &body.Input();
            if (FChunked) {
                FContentLength = ReadChunkSize();
                while (FContentLength > 0) {
                    FClient->ReadStream(*sink, FContentLength);
                    if (!ReadHeadLine(*FClient, "Chunk line end").empty())
                        throw EProtocolError("Chunk data not followed by a line end");
                    FContentLength = ReadChunkSize();
                }
                // Trailer lines, up to and including the empty line.
                for (int lines = 0; !ReadHeadLine(*FClient, "Trailer line").empty();)
                    if (++lines > MaxHeaderLines)
                        throw EProtocolError("More than " + std::to_string(MaxHeaderLines) +
                                             " trailer lines in the answer");
            } else if (FLengthKnown) {
                if (FContentLength > 0)
                    FClient->ReadStream(*sink, FContentLength);
                else if (FContentLength < 0)
                    FCloseAfter = true; // no body, and no telling where the next answer starts
            } else {
                // Neither a length nor chunks: the body ends where the server closes.
                FClient->ReadStreamUntilClose(*sink);
            }
            body.Finish();
        }
    } catch (...) {
        // Unread bytes of a broken answer must not become the next answer.
        FClient->Disconnect();
        throw;
    }
    if (FStatusCode < 0 || FCloseAfter || announcedBody)
        FClient->Disconnect();
    ResponseBody.SetPosition(0);
}

bool TZynWebDav::AnnouncesBody() const {
    return FChunked || (FLengthKnown && FContentLength != 0);
}

void TZynWebDav::ReadStatusLine() {
    FResponseHeaders.Clear();
    FStatusLine = ReadHeadLine(*FClient, "Status line");
    if (FExchangeLog != nullptr)
        FMarks->NoteFirstByte();
    FStatusCode = StatusLineCode(FStatusLine);
    FStatusText = StatusLineText(FStatusLine);
    // A code outside 100 to 599 makes no HTTP answer either: nothing tells
    // where its body ends, so none is read and the connection is dropped.
    if (FStatusCode < 100 || FStatusCode > 599) {
        FStatusCode = -1;
        FStatusText.clear();
    }
    FResponseHeaders.Add(FStatusLine);
}

void TZynWebDav::ReadResponseHeaders() {
    FContentLength = 0;
    FChunked = false;
    FLengthKnown = false;
    FCloseAfter = false;
    FCodings.clear();
    std::vector<std::string> transferCodings;
    bool close = false;
    bool keepAlive = false;
    for (int count = 0;;) {
        std::string line = ReadHeadLine(*FClient, "Header line");
        if (line.empty())
            break;
        if (++count > MaxHeaderLines)
            throw EProtocolError("More than " + std::to_string(MaxHeaderLines) +
                                 " header lines in the answer");
        FResponseHeaders.Add(line);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string_view name = TrimView(std::string_view(line).substr(0, colon));
        const std::string_view value = TrimView(std::string_view(line).substr(colon + 1));
        if (SameText(name, "Content-Length")) {
            const std::int64_t length = StrToInt64(value);
            if (FLengthKnown && length != FContentLength)
                throw EProtocolError("Conflicting Content-Length values in the answer");
            FContentLength = length;
            FLengthKnown = true;
        } else if (SameText(name, "Transfer-Encoding")) {
            FChunked = FChunked || HasToken(value, "chunked");
            AddCodings(value, transferCodings);
            RefuseStackedCodings(FCodings.size() + transferCodings.size());
        } else if (SameText(name, "Connection")) {
            close = close || HasToken(value, "close");
            keepAlive = keepAlive || HasToken(value, "keep-alive");
        } else if (SameText(name, "Content-Encoding")) {
            AddCodings(value, FCodings);
            RefuseStackedCodings(FCodings.size() + transferCodings.size());
        }
    }
    // Transfer codings were applied on top of the content codings.
    FCodings.insert(FCodings.end(), transferCodings.begin(), transferCodings.end());
    const bool http10 = FStatusLine.compare(0, 8, "HTTP/1.0") == 0;
    // A length beside chunks is a sign of a confused or hostile sender.
    FCloseAfter = close || (http10 && !keepAlive) || (FChunked && FLengthKnown);
}

std::int64_t TZynWebDav::ReadChunkSize() {
    const std::string line = ReadHeadLine(*FClient, "Chunk size line");
    // The hex digits before any extension (";name=value") or blank.
    const std::string_view digits = std::string_view(line).substr(0, line.find_first_of("; \t"));
    auto invalid = [&] { return EProtocolError("Invalid chunk size: '" + Quoted(line) + "'"); };
    if (digits.empty())
        throw invalid();
    std::int64_t size = 0;
    for (char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0 || size > (std::numeric_limits<std::int64_t>::max() - d) / 16)
            throw invalid();
        size = size * 16 + d;
    }
    return size;
}

} // namespace zyn
