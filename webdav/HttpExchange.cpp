// The HTTP engine's exchange: the request head, the connection, the
// answer's status line and headers read into one head, and its body by
// length, in chunks, or up to the server's close, into the stream chosen
// for it, over one kept-alive connection.
#include "webdav/HttpExchange.h"

#include "platform/Authority.h"
#include "platform/Errors.h"
#include "platform/ForwardingStream.h"
#include "platform/TcpClient.h"
#include "platform/TextUtils.h"
#include "webdav/AnswerBody.h"
#include "webdav/DAVresources.h"
#include "webdav/ExchangeRecorder.h"
#include "webdav/StatusLine.h"

#include <limits>
#include <memory>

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

// The span of one exchange step (Connect, or an exchange with the Connect
// it may make): its outermost start forgets a Cancel made before it, so
// that a late Cancel never ends the next exchange.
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

// Counts the bodies of one exchange for the progress callback, when it is
// set, and unhooks the meter however the exchange ends.
class TProgressHook {
public:
    TProgressHook(const std::function<void(const TTransferProgress&)>& OnProgress,
                  TTcpClient& Client, std::int64_t SendTotal)
        : FClient(Client) {
        if (!OnProgress)
            return;
        FMeter = std::make_unique<TProgressMeter>(
            [&OnProgress](const TTransferProgress& P) { OnProgress(P); });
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

} // namespace

// The body stream of an exchange whose answers choose where their bodies
// go: every call goes to the stream chosen for the answer being read.
class THttpExchange::TChosenBody final : public TForwardingStream {
public:
    TChosenBody(TStream& Given, const TBodyChoice& Choose, const TAnswerHead& Head)
        : TForwardingStream(Given), FChoose(Choose) {
        Choose(Head);
    }
    void Choose(const TAnswerHead& Head) { SetTarget(FChoose(Head)); }

private:
    const TBodyChoice& FChoose;
};

THttpExchange::THttpExchange(const TExchangeBuffers& Buffers)
    : FRequestHeaders(Buffers.RequestHeaders), FResponseHeaders(Buffers.ResponseHeaders),
      FStatusLine(Buffers.StatusLine), FStatusCode(Buffers.StatusCode),
      FStatusText(Buffers.StatusText), FClient(std::make_unique<TTcpClient>()),
      FRecorder(std::make_unique<TExchangeRecorder>()) {}

THttpExchange::~THttpExchange() = default;

void THttpExchange::Cancel() noexcept {
    FClient->Cancel();
}

void THttpExchange::RunCommand(const std::function<void()>& Steps) {
    const TExchangeSpan span(*FClient, FExchangeDepth);
    Steps();
}

void THttpExchange::RefuseAmbiguousUser() const {
    // Basic credentials join the user name and the password with a colon,
    // so a user name holding one could be read as another user ("a:b" and
    // "c" send the same line as "a" and "b:c"); the server would decide which.
    const std::string& user = Settings.User;
    if (user.find(':') != std::string::npos)
        throw ERequestError("User name \"" + Visible(user) +
                            "\" holds \":\", which Basic credentials cannot carry");
}

void THttpExchange::WriteRequestHead(std::string_view Method, const std::string& URI) {
    const TExchangeSettings& s = Settings;
    TStringList& lines = FRequestHeaders;
    lines.Add(std::string(Method) + " " + URI + " HTTP/1.1");
    lines.Add("Cache-Control: no-cache");
    lines.Add("Pragma: no-cache");
    lines.Add("Accept: */*");
    lines.Add("Accept-Encoding: deflate");
    // The client's own name, byte for byte: servers' rules and saved captures match on it.
    lines.Add("User-Agent: ZynWebDAV/1.0 (compatible; MSIE 6.0; Mozilla 1.0 )");
    // The target's authority: the port when it is not the scheme's own, an
    // IPv6 literal in brackets. Servers build redirects and hrefs from it.
    lines.Add("Host: " + AuthorityText(s.Host, s.Port, s.Secure));
    // Basic with the first request, unless the server has asked for Digest:
    // then the hops write the Digest line for each request instead.
    if (!s.User.empty() && FDigest.Origin != OriginText(s.Host, s.Port, s.Secure))
        lines.Add("Authorization: Basic " + EncodeText(1, s.User + ":" + s.Password));
}

bool THttpExchange::Connect() {
    const TExchangeSpan span(*FClient, FExchangeDepth);
    ConnectTo(SettingsUrl());
    return FClient->Connected();
}

TRequestUrl THttpExchange::SettingsUrl(std::string Target) const {
    // "[::1]" and "::1" name the same server.
    return TRequestUrl{Settings.Secure, UnbracketedHost(Settings.Host), Settings.Port,
                       std::move(Target)};
}

void THttpExchange::ConnectTo(const TRequestUrl& Url) {
    if (FClient->Connected())
        FClient->Disconnect();
    FClient->Host = Url.Host;
    FClient->Port = Url.Port;
    FClient->Secure = Url.Secure;
    FClient->CaFile = Settings.CaFile;
    FClient->TrustedFingerprints = Settings.TrustedFingerprints;
    FClient->ProxyHost = Settings.Proxy.Host;
    FClient->ProxyPort = Settings.Proxy.Port;
    FClient->ProxyAuthorization = ProxyCredentials(Settings.Proxy);
    FConnectedWith = {Settings.Host, Settings.Port, Settings.Secure, Settings.CaFile,
                      Settings.TrustedFingerprints};
    const auto began = TExchangeMarks::TClock::now();
    FClient->Connect();
    if (FExchangeLog != nullptr)
        FRecorder->Marks.NoteConnected(*FClient, began);
    FFreshConnection = true;
}

// A connection serves only the settings it was opened with, so that a
// request (and its credentials) never goes out in the clear, or to another
// server, after the caller has asked for TLS or for another place.
void THttpExchange::DropOutdatedConnection() {
    if (!FClient->Connected())
        return;
    const TConnectionSettings& c = FConnectedWith;
    const TExchangeSettings& s = Settings;
    if (c.Host != s.Host || c.Port != s.Port || c.Secure != s.Secure || c.CaFile != s.CaFile ||
        c.TrustedFingerprints != s.TrustedFingerprints)
        FClient->Disconnect();
}

bool THttpExchange::ConnectionServes(const TRequestUrl& Url) const {
    return FClient->Connected() && FClient->Secure == Url.Secure && FClient->Port == Url.Port &&
           SameText(FClient->Host, Url.Host);
}

bool THttpExchange::Disconnect() {
    FClient->Disconnect();
    return !FClient->Connected();
}

void THttpExchange::Exchange(TStream& RequestBody, TStream& ResponseBody,
                             const TExchangeRequest& Request) {
    if (Request.Choose == nullptr) {
        SendAndRead(RequestBody, ResponseBody, Request);
        return;
    }
    TChosenBody chosen(ResponseBody, *Request.Choose, FHead);
    FChosen = &chosen;
    try {
        SendAndRead(RequestBody, chosen, Request);
    } catch (...) {
        FChosen = nullptr;
        throw;
    }
    FChosen = nullptr;
}

void THttpExchange::ChooseBody() {
    if (FChosen != nullptr)
        FChosen->Choose(FHead);
}

void THttpExchange::SendAndRead(TStream& RequestBody, TStream& ResponseBody,
                                const TExchangeRequest& Request) {
    if (FExchangeLog != nullptr && !FRecorder->InExchange())
        return LoggedSendAndRead(RequestBody, ResponseBody, Request);
    const TExchangeSpan span(*FClient, FExchangeDepth);
    TStringList& lines = FRequestHeaders;
    const std::int64_t bodySize = RequestBody.Size();
    // Nothing leaves before every line is known to be one line.
    for (int i = 0; i < lines.Count(); ++i)
        RefuseLineBreaks(lines[i], i == 0);
    if (bodySize > 0 && Request.ContentType != nullptr)
        RefuseLineBreaks(*Request.ContentType, false);

    DropOutdatedConnection();
    // A kept-alive connection that the server has closed meanwhile would take
    // the request and then fail; open a fresh one instead. One that the last
    // exchange's redirect left open to another server is dropped too.
    if (FClient->Connected() && (FClient->IsStale() || !ConnectionServes(SettingsUrl())))
        FClient->Disconnect();
    if (!FClient->Connected()) {
        if (OnConnect)
            OnConnect();
        else
            Connect();
    }

    if (Request.DepthInfinity)
        lines.Add("Depth: infinity");
    if (bodySize > 0 && Request.ContentType != nullptr)
        lines.Add("Content-Type: " + *Request.ContentType);
    lines.Add("Content-Length: " + std::to_string(bodySize));

    TProgressHook progress(OnProgress, *FClient, bodySize);
    RunHops(RequestBody, ResponseBody);
    progress.Finish();
}

void THttpExchange::SendOnce(TStream& RequestBody, TStream& ResponseBody) {
    if (FExchangeLog != nullptr && !FRecorder->InHop())
        return LoggedSendOnce(RequestBody, ResponseBody);
    const std::int64_t bodySize = RequestBody.Size();
    bool answered = false;
    try {
        FClient->Write(FRequestHeaders.Text("\r\n") + "\r\n", bodySize > 0);
        if (bodySize > 0)
            FClient->WriteStream(RequestBody, bodySize);
        if (FExchangeLog != nullptr)
            FRecorder->Marks.Sent = TExchangeMarks::TClock::now();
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

// While a log is attached, each exchange and each of its hops runs inside
// the recorder's span, and what the buffers hold when it ends is recorded.
void THttpExchange::LoggedSendAndRead(TStream& RequestBody, TStream& ResponseBody,
                                      const TExchangeRequest& Request) {
    const TExchangeRecorder::TExchangeSpan recording(*FRecorder, *FClient);
    const std::int64_t answerFrom = ResponseBody.Position();
    try {
        SendAndRead(RequestBody, ResponseBody, Request);
    } catch (const std::exception& e) {
        FRecorder->ExchangeFailed(RecordedState(RequestBody, ResponseBody, answerFrom), e);
        throw;
    }
}

void THttpExchange::LoggedSendOnce(TStream& RequestBody, TStream& ResponseBody) {
    const TExchangeRecorder::THopSpan recording(*FRecorder, *FClient);
    const std::int64_t answerFrom = ResponseBody.Position();
    // The hops this exchange made before this one.
    const auto hop = [this] { return static_cast<std::int32_t>(FEarlierHops.size()); };
    try {
        SendOnce(RequestBody, ResponseBody);
    } catch (const std::exception& e) {
        FRecorder->HopEnded(RecordedState(RequestBody, ResponseBody, answerFrom), hop(), &e);
        throw;
    }
    FRecorder->HopEnded(RecordedState(RequestBody, ResponseBody, answerFrom), hop(), nullptr);
}

TRecordedState THttpExchange::RecordedState(TStream& RequestBody, TStream& ResponseBody,
                                            std::int64_t AnswerFrom) const {
    return TRecordedState{.Log = *FExchangeLog,
                          .RequestHead = FRequestHeaders,
                          .ResponseHead = FResponseHeaders,
                          .StatusCode = FStatusCode,
                          .Client = *FClient,
                          .Secure = Settings.Secure,
                          .Host = Settings.Host,
                          .Port = Settings.Port,
                          .User = Settings.User,
                          .Password = Settings.Password,
                          .RequestBody = RequestBody,
                          .ResponseBody = ResponseBody,
                          .AnswerFrom = AnswerFrom};
}

bool THttpExchange::ReadEarlyAnswer(TStream& ResponseBody) {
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

const TAnswerHead& THttpExchange::ReadAnswer(TStream& ResponseBody) {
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
            if (FHead.Status < 100 || FHead.Status > 199)
                break;
            announcedBody = announcedBody || FHead.AnnouncesBody();
        }
        const TStringList& request = FRequestHeaders;
        const bool headRequest = request.Count() > 0 && request[0].rfind("HEAD ", 0) == 0;
        const std::int32_t status = FHead.Status;
        // These answers end with their head, whatever their headers announce.
        const bool bodiless = headRequest || status == 204 || status == 304;
        announcedBody = announcedBody || (bodiless && FHead.AnnouncesBody());
        if (TProgressMeter* meter = FClient->Meter)
            meter->SetReceiveTotal(status <= 0 || bodiless ? 0 : FHead.KnownLength());
        if (status > 0 && !bodiless) {
            const bool inMemory = ResponseBody.KeptInMemory();
            TAnswerBody body(ResponseBody, FHead.Codings, inMemory ? Settings.MaxAnswerBody : 0,
                             inMemory ? Settings.MaxAnswerExpansion : 0);
            TStream* sink = &body.Input();
            if (FHead.Mode == bfChunked) {
                std::int64_t size = ReadChunkSize();
                while (size > 0) {
                    FClient->ReadStream(*sink, size);
                    if (!ReadHeadLine(*FClient, "Chunk line end").empty())
                        throw EProtocolError("Chunk data not followed by a line end");
                    size = ReadChunkSize();
                }
                // Trailer lines, up to and including the empty line.
                for (int lines = 0; !ReadHeadLine(*FClient, "Trailer line").empty();)
                    if (++lines > MaxHeaderLines)
                        throw EProtocolError("More than " + std::to_string(MaxHeaderLines) +
                                             " trailer lines in the answer");
            } else if (FHead.Mode == bfLength) {
                if (FHead.Length > 0)
                    FClient->ReadStream(*sink, FHead.Length);
                else if (FHead.Length < 0)
                    FHead.CloseAfter = true; // no body, and no telling where the next answer starts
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
    if (FHead.Status < 0 || FHead.CloseAfter || announcedBody)
        FClient->Disconnect();
    ResponseBody.SetPosition(0);
    return FHead;
}

std::int32_t THttpExchange::ReadStatusLine() {
    FResponseHeaders.Clear();
    std::string& line = FStatusLine;
    line = ReadHeadLine(*FClient, "Status line");
    if (FExchangeLog != nullptr)
        FRecorder->Marks.NoteFirstByte();
    std::int32_t& code = FStatusCode;
    code = StatusLineCode(line);
    FStatusText = StatusLineText(line);
    // A code outside 100 to 599 makes no HTTP answer either: nothing tells
    // where its body ends, so none is read and the connection is dropped.
    if (code < 100 || code > 599) {
        code = -1;
        FStatusText.clear();
    }
    FResponseHeaders.Add(line);
    // A new answer: its head is read from here on.
    FHead = TAnswerHead{};
    FHead.Status = code;
    ChooseBody();
    return code;
}

const TAnswerHead& THttpExchange::ReadResponseHeaders() {
    TAnswerHead& head = FHead;
    head.Mode = bfUntilClose;
    head.Length = 0;
    head.CloseAfter = false;
    head.Codings.clear();
    bool chunked = false;
    bool lengthKnown = false;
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
            if (lengthKnown && length != head.Length)
                throw EProtocolError("Conflicting Content-Length values in the answer");
            head.Length = length;
            lengthKnown = true;
        } else if (SameText(name, "Transfer-Encoding")) {
            chunked = chunked || HasToken(value, "chunked");
            AddCodings(value, transferCodings);
            RefuseStackedCodings(head.Codings.size() + transferCodings.size());
        } else if (SameText(name, "Connection")) {
            close = close || HasToken(value, "close");
            keepAlive = keepAlive || HasToken(value, "keep-alive");
        } else if (SameText(name, "Content-Encoding")) {
            AddCodings(value, head.Codings);
            RefuseStackedCodings(head.Codings.size() + transferCodings.size());
        }
    }
    // Transfer codings were applied on top of the content codings.
    head.Codings.insert(head.Codings.end(), transferCodings.begin(), transferCodings.end());
    head.Mode = chunked ? bfChunked : lengthKnown ? bfLength : bfUntilClose;
    const bool http10 = FStatusLine.compare(0, 8, "HTTP/1.0") == 0;
    // A length beside chunks is a sign of a confused or hostile sender.
    head.CloseAfter = close || (http10 && !keepAlive) || (chunked && lengthKnown);
    ChooseBody();
    return head;
}

std::int64_t THttpExchange::ReadChunkSize() {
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
