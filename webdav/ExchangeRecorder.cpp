// The exchange as the log sees it: every hop (the request, and the same
// request again after a redirect or an authentication challenge) written
// into a record of its own with what went each way, how long each step took
// and how it ended, also when it fails; and one record for an exchange that
// failed before its first hop was sent.
#include "platform/Errors.h"
#include "webdav/ExchangeLog.h"
#include "webdav/ExchangeMarks.h"
#include "webdav/HttpExchange.h"
#include "webdav/StatusLine.h"

#include <algorithm>
#include <chrono>

namespace zyn {

namespace {

using TClock = TExchangeMarks::TClock;

double MsBetween(TClock::time_point From, TClock::time_point To) {
    if (To == TClock::time_point{} || To < From)
        return -1;
    return std::chrono::duration<double, std::milli>(To - From).count();
}

// The first Limit bytes of Stream from From on, its position left as it was.
// A stream that cannot be read back (a file opened for writing only) gives "".
std::string FirstBytes(TStream& Stream, std::int64_t From, std::size_t Limit) {
    const std::int64_t size = Stream.Size();
    if (From >= size || Limit == 0)
        return "";
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(size - From, static_cast<std::int64_t>(Limit)));
    if (const char* mem = Stream.Memory(); mem != nullptr)
        return std::string(mem + From, count);
    const std::int64_t at = Stream.Position();
    std::string out(count, '\0');
    try {
        Stream.SetPosition(From);
        out.resize(Stream.Read(out.data(), count));
    } catch (const EZynError&) {
        out.clear();
    }
    Stream.SetPosition(at);
    return out;
}

// Sets a flag for as long as it lives, however the step ends.
class TFlagSpan {
public:
    explicit TFlagSpan(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagSpan() { FFlag = false; }
    TFlagSpan(const TFlagSpan&) = delete;
    TFlagSpan& operator=(const TFlagSpan&) = delete;

private:
    bool& FFlag;
};

} // namespace

void THttpExchange::LoggedSendAndRead(TStream& RequestBody, TStream& ResponseBody,
                                      const TExchangeRequest& Request) {
    const TFlagSpan recording(FRecording);
    FMarks->Hops = 0;
    FMarks->BeginHop(*FClient);
    const std::int64_t answerFrom = ResponseBody.Position();
    try {
        SendAndRead(RequestBody, ResponseBody, Request);
    } catch (const std::exception& e) {
        // Refused lines, a failed connect: no hop went out to record it.
        if (FMarks->Hops == 0) {
            TExchangeRecord r = RecordNow(RequestBody, ResponseBody, answerFrom);
            r.Outcome = dynamic_cast<const ECancelled*>(&e) != nullptr ? roCancelled : roFailed;
            r.Error = e.what();
            FExchangeLog->Add(std::move(r));
        }
        throw;
    }
}

void THttpExchange::LoggedSendOnce(TStream& RequestBody, TStream& ResponseBody) {
    const TFlagSpan recording(FRecordingHop);
    // A hop sent outside an Execute of its own (none today) starts here.
    if (!FRecording)
        FMarks->BeginHop(*FClient);
    FMarks->Sent = FMarks->FirstByte = TClock::time_point{};
    const std::int64_t answerFrom = ResponseBody.Position();
    TRecordOutcome outcome = roAnswered;
    std::string error;
    auto record = [&] {
        TExchangeRecord r = RecordNow(RequestBody, ResponseBody, answerFrom);
        r.Outcome = outcome;
        r.Error = error;
        // The hops this exchange made before this one.
        r.Hop = static_cast<std::int32_t>(FEarlierHops.size());
        ++FMarks->Hops;
        FExchangeLog->Add(std::move(r));
        FMarks->BeginHop(*FClient); // the next hop starts where this one ends
    };
    try {
        SendOnce(RequestBody, ResponseBody);
    } catch (const ECancelled& e) {
        outcome = roCancelled;
        error = e.what();
        record();
        throw;
    } catch (const std::exception& e) {
        outcome = roFailed;
        error = e.what();
        record();
        throw;
    }
    record();
}

// One hop, or the exchange's failure before its first hop: the record of
// what the buffers and the connection hold now, from the marks of its start.
TExchangeRecord THttpExchange::RecordNow(TStream& RequestBody, TStream& ResponseBody,
                                         std::int64_t AnswerFrom) const {
    const TExchangeLog& Log = *FExchangeLog;
    const TTcpClient& Client = *FClient;
    TExchangeMarks& Marks = *FMarks;
    TExchangeRecord r;
    const TClock::time_point began = Marks.HopBegan;
    r.Start = Marks.HopStart;
    r.TotalMs = MsBetween(began, TClock::now());
    r.SentMs = MsBetween(began, Marks.Sent);
    r.FirstByteMs = MsBetween(began, Marks.FirstByte);
    if (FRequestHeaders.Count() > 0) {
        const std::string& line = FRequestHeaders[0];
        const std::size_t from = line.find(' ');
        const std::size_t to = line.rfind(' ');
        r.Method = line.substr(0, from);
        if (from != std::string::npos && to > from)
            r.Target = line.substr(from + 1, to - from - 1);
    }
    for (const std::string& line : FRequestHeaders)
        r.RequestHead.push_back(Log.KeepCredentials ? line : MaskedCredentials(line));
    // The server the hop went to (a redirect may have led elsewhere).
    const bool connected = !Client.Host.empty();
    r.Secure = connected ? Client.Secure : Settings.Secure;
    r.Host = connected ? Client.Host : Settings.Host;
    r.Port = connected ? Client.Port : Settings.Port;
    if (!Settings.User.empty() && !r.RequestHeader("Authorization").empty()) {
        r.User = Settings.User;
        if (Log.KeepCredentials)
            r.Password = Settings.Password;
    }
    r.RequestBodySize = RequestBody.Size();
    r.RequestBodyStart = FirstBytes(RequestBody, 0, Log.BodyBytes);
    r.ResponseHead = FResponseHeaders.Lines();
    if (!r.ResponseHead.empty())
        r.StatusCode = FStatusCode;
    r.ResponseBodyInFile = !ResponseBody.KeptInMemory();
    r.ResponseBodySize = std::max<std::int64_t>(ResponseBody.Size() - AnswerFrom, 0);
    r.ResponseBodyStart = FirstBytes(ResponseBody, AnswerFrom, Log.BodyBytes);
    r.BytesSent = Client.BytesSent - Marks.SentBefore;
    r.BytesReceived = Client.BytesReceived - Marks.ReceivedBefore;
    r.NewConnection = Marks.Connected;
    if (r.NewConnection) {
        r.ConnectMs = Marks.ConnectMs;
        r.ConnectedDuring = Marks.ConnectedAt >= began;
    }
    Marks.Connected = false;
    r.LocalPort = Marks.LocalPort;
    r.TlsVersion = Marks.Tls.Version;
    r.TlsCipher = Marks.Tls.Cipher;
    r.PeerFingerprint = Marks.Tls.Peer.Fingerprint;
    return r;
}

} // namespace zyn
