#pragma once
// The HTTP engine beneath the WebDAV client: one kept-alive connection and
// the exchanges on it. It writes the request head, sends it with its body,
// reads the answer's head into one value, frames and decodes the body into
// the stream chosen for it, follows redirects and authentication
// challenges, goes through the proxy and records each hop in the exchange
// log. The client gives it its settings and the buffers to fill.
#include "platform/Export.h"
#include "platform/HttpProxy.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/TransferProgress.h"
#include "webdav/DigestAuth.h"
#include "webdav/Redirects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zyn {

class TExchangeLog;
class TExchangeRecorder;
class TTcpClient;
struct TRecordedState;

// How an answer's body is framed: up to the server's close, by its
// Content-Length, or in chunks.
enum TBodyFraming : std::uint8_t { bfUntilClose, bfLength, bfChunked };

// The head of one answer as read: the status and what the header lines
// say of the body and the connection.
struct TAnswerHead {
    // 0 before the first answer, -1 for a line that is no HTTP status line.
    std::int32_t Status = 0;
    TBodyFraming Mode = bfUntilClose;
    // The Content-Length value (0 without one); beside chunks it is kept,
    // though the chunks frame the body.
    std::int64_t Length = 0;
    // The server closes the connection after this answer.
    bool CloseAfter = false;
    // The codings of the body (Content-Encoding, then Transfer-Encoding but
    // chunked), in the order the server applied them.
    std::vector<std::string> Codings;

    // Whether the head announces a body (chunks, or a length other than 0).
    bool AnnouncesBody() const { return Mode == bfChunked || (Mode == bfLength && Length != 0); }
    // The body's length when the head gives it, -1 otherwise.
    std::int64_t KnownLength() const { return Mode == bfLength && Length >= 0 ? Length : -1; }
};

// What the exchanges go by, as the client's fields hold them when an
// exchange (or a connect) begins.
struct TExchangeSettings {
    std::string Host;
    std::int32_t Port = 80;
    std::string User;
    std::string Password;
    bool Secure = false;
    std::string CaFile;
    std::vector<std::string> TrustedFingerprints;
    TProxySetting Proxy;
    bool FollowRedirects = false;
    // The most bytes a body kept in memory may hold, and how many times
    // its coded size it may grow when decoded; 0 or less: no limit.
    std::int64_t MaxAnswerBody = 0;
    std::int64_t MaxAnswerExpansion = 0;
};

// The client's buffers of the last exchange, which the engine fills: the
// request lines (written by the client between the head and the exchange,
// rewritten at each hop), the answer lines and the status of the last
// status line read.
struct TExchangeBuffers {
    TStringList& RequestHeaders;
    TStringList& ResponseHeaders;
    std::string& StatusLine;
    std::int32_t& StatusCode;
    std::string& StatusText;
};

// The request and answer lines of one earlier hop of an exchange.
struct THopLines {
    TStringList Request;
    TStringList Response;
};

// Where an answer's body goes, chosen from its head: called when an
// exchange begins (with the head of the answer before), when a status line
// has been read and when the whole head has.
using TBodyChoice = std::function<TStream&(const TAnswerHead& Head)>;

// What the request of one exchange adds to its head besides the caller's
// lines, and where its answer's body goes.
struct TExchangeRequest {
    bool DepthInfinity = false;               // "Depth: infinity"
    const std::string* ContentType = nullptr; // sent with a body
    const TBodyChoice* Choose = nullptr;      // none: the body goes into the stream given
};

// One engine per client; one exchange at a time, on one thread, but for
// Cancel. Not copyable.
class THttpExchange {
public:
    explicit THttpExchange(const TExchangeBuffers& Buffers);
    ~THttpExchange();
    THttpExchange(const THttpExchange&) = delete;
    THttpExchange& operator=(const THttpExchange&) = delete;

    // The settings of the next connect and exchange.
    TExchangeSettings Settings;
    // Called with how far the bodies have come, when set as an exchange
    // begins (at most once per 64 KiB or 100 ms, and at the end).
    std::function<void(const TTransferProgress&)> OnProgress;
    // Opens the connection when an exchange finds none open to the
    // configured server: the client's Connect, which a client of its own
    // may override. Unset: the engine's Connect.
    std::function<bool()> OnConnect;

    TTcpClient& Client() { return *FClient; }

    // Raises ERequestError for a user name that Basic credentials cannot carry.
    void RefuseAmbiguousUser() const;
    // Appends the request line, the fixed lines, the Host line and the
    // credentials of a request of Method to URI to the request lines.
    void WriteRequestHead(std::string_view Method, const std::string& URI);
    // Closes an open connection and opens one to the configured server.
    // True when a connection is open.
    bool Connect();
    bool Disconnect();
    // Drops an open connection made with other settings (host, port, TLS,
    // CA file, trusted fingerprints) than Settings holds now.
    void DropOutdatedConnection();
    // Ends the exchange that runs now; any thread.
    void Cancel() noexcept;
    // Runs Steps as one span for Cancel.
    void RunCommand(const std::function<void()>& Steps);

    // One exchange: the request lines as they stand plus what Request adds,
    // RequestBody, and the answer's body into ResponseBody (or the stream
    // Request.Choose picks); redirects and challenges as the settings say.
    void Exchange(TStream& RequestBody, TStream& ResponseBody, const TExchangeRequest& Request);

    // Reads the answer to the request just sent: interim answers, the head
    // and the body. Drops the connection after a failure, a non-HTTP answer
    // or an answer after which the server closes. Returns the head.
    const TAnswerHead& ReadAnswer(TStream& ResponseBody);
    // The head's parts: the status line (the status fields change; the
    // answer lines start with it), the header lines, one chunk size line.
    std::int32_t ReadStatusLine();
    const TAnswerHead& ReadResponseHeaders();
    std::int64_t ReadChunkSize();
    // The head of the last answer read.
    const TAnswerHead& Head() const { return FHead; }

    // The earlier hops of the last exchange, oldest first; where its last
    // request went and whether a redirect took it there. Set as the
    // exchange runs: a listing read while it arrives resolves under LastUrl.
    const std::vector<THopLines>& EarlierHops() const { return FEarlierHops; }
    const TRequestUrl& LastUrl() const { return FLastUrl; }
    bool Redirected() const { return FRedirected; }
    // The configured server with Target as the request target.
    TRequestUrl SettingsUrl(std::string Target = "/") const;

    // The log every exchange is recorded in; nullptr records nothing.
    void SetExchangeLog(TExchangeLog* Log) { FExchangeLog = Log; }
    TExchangeLog* ExchangeLog() const { return FExchangeLog; }

private:
    class TChosenBody;

    // Exchange into the body stream settled for it: checks the lines,
    // connects when needed, completes the head and runs the hops, through
    // LoggedSendAndRead while a log is attached.
    void SendAndRead(TStream& RequestBody, TStream& ResponseBody, const TExchangeRequest& Request);
    // Sends the request lines and RequestBody on the open connection and
    // reads the answer: one hop of an exchange.
    void SendOnce(TStream& RequestBody, TStream& ResponseBody);
    // After sending failed: reads the answer the server sent before it
    // stopped taking the request, if one has arrived whole, and drops the
    // connection. False when none arrived whole.
    bool ReadEarlyAnswer(TStream& ResponseBody);
    // The hops of one exchange (ExchangeHops.cpp).
    void RunHops(TStream& RequestBody, TStream& ResponseBody);
    // SendOnce, and once more on a fresh connection when a kept proxy
    // connection turns out closed before any of the answer arrived.
    void SendThroughProxyOnce(TStream& RequestBody, TStream& ResponseBody, const TRequestUrl& Url);
    // Opens a connection to Url's origin with the TLS and proxy settings.
    void ConnectTo(const TRequestUrl& Url);
    // Whether the open connection goes to Url's origin.
    bool ConnectionServes(const TRequestUrl& Url) const;
    // Writes the request line, the Host line and the credentials lines of a
    // hop of Method to Url, in an exchange whose first request went to First.
    void SetHopHead(const std::string& Method, const TRequestUrl& Url, const TRequestUrl& First);
    // Tells the chosen body of the exchange that runs what the head says.
    void ChooseBody();

    // SendAndRead and SendOnce with their records added to the log by the
    // recorder: one per hop, and one for an exchange that failed before its
    // first hop was sent.
    void LoggedSendAndRead(TStream& RequestBody, TStream& ResponseBody,
                           const TExchangeRequest& Request);
    void LoggedSendOnce(TStream& RequestBody, TStream& ResponseBody);
    // What the buffers and the connection hold now, for the recorder; the
    // answer's body starts at AnswerFrom in ResponseBody.
    TRecordedState RecordedState(TStream& RequestBody, TStream& ResponseBody,
                                 std::int64_t AnswerFrom) const;

    // The client's buffers (TExchangeBuffers).
    TStringList& FRequestHeaders;
    TStringList& FResponseHeaders;
    std::string& FStatusLine;
    std::int32_t& FStatusCode;
    std::string& FStatusText;
    std::unique_ptr<TTcpClient> FClient;
    TAnswerHead FHead;
    TChosenBody* FChosen = nullptr; // while an exchange with a choice runs
    int FExchangeDepth = 0;         // Connect and Exchange calls running, one inside the other

    std::vector<THopLines> FEarlierHops;
    TRequestUrl FLastUrl;
    bool FRedirected = false;
    bool FFreshConnection = false; // opened since the last request was sent on it
    // What a Digest challenge of the configured server has taught, kept
    // for its later requests; empty Origin: none yet.
    TDigestState FDigest;
    // The origin whose requests with credentials have been answered with
    // something other than 401: its scheme is known.
    std::string FSchemeKnown;

    // The settings the open connection was made with.
    struct TConnectionSettings {
        std::string Host;
        std::int32_t Port = 0;
        bool Secure = false;
        std::string CaFile;
        std::vector<std::string> TrustedFingerprints;
    };
    TConnectionSettings FConnectedWith;

    TExchangeLog* FExchangeLog = nullptr;
    // Makes the log's records; its marks are noted only while a log is attached.
    std::unique_ptr<TExchangeRecorder> FRecorder;
};

} // namespace zyn
