// The exchange as the log sees it: SendAndRead run once more, with what went
// each way, how long each step took and how it ended written into one
// record, also when the exchange fails.
#include "platform/Errors.h"
#include "webdav/ExchangeLog.h"
#include "webdav/StatusLine.h"
#include "webdav/ZynResManager.h"

#include <algorithm>
#include <chrono>

namespace zyn {

namespace {

using TClock = TExchangeMarks::TClock;

double MsBetween(TClock::time_point From, TClock::time_point To) {
    if (To == TClock::time_point{})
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

// Clears the recording flag however the exchange ends.
class TRecordingSpan {
public:
    explicit TRecordingSpan(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TRecordingSpan() { FFlag = false; }
    TRecordingSpan(const TRecordingSpan&) = delete;
    TRecordingSpan& operator=(const TRecordingSpan&) = delete;

private:
    bool& FFlag;
};

} // namespace

void TZynWebDav::LoggedSendAndRead(TStream& RequestBody, TStream& ResponseBody) {
    TExchangeLog& log = *FExchangeLog;
    TExchangeRecord r;
    r.Start = std::chrono::system_clock::now();
    const TClock::time_point began = TClock::now();
    FMarks.Sent = FMarks.FirstByte = TClock::time_point{};
    const std::int64_t sentBefore = FClient->BytesSent;
    const std::int64_t receivedBefore = FClient->BytesReceived;
    const std::int64_t answerFrom = ResponseBody.Position();
    r.RequestBodySize = RequestBody.Size();
    r.RequestBodyStart = FirstBytes(RequestBody, 0, log.BodyBytes);

    auto finish = [&] {
        r.TotalMs = MsBetween(began, TClock::now());
        r.SentMs = MsBetween(began, FMarks.Sent);
        r.FirstByteMs = MsBetween(began, FMarks.FirstByte);
        if (!FRequestHeaders.Lines().empty()) {
            const std::string& line = FRequestHeaders[0];
            r.Method = line.substr(0, line.find(' '));
            const std::size_t from = line.find(' ');
            const std::size_t to = line.rfind(' ');
            if (from != std::string::npos && to > from)
                r.Target = line.substr(from + 1, to - from - 1);
        }
        for (const std::string& line : FRequestHeaders)
            r.RequestHead.push_back(log.KeepCredentials ? line : MaskedCredentials(line));
        r.Secure = FSecure;
        r.Host = FHost;
        r.Port = FPort;
        if (!FUser.empty()) {
            r.User = FUser;
            if (log.KeepCredentials)
                r.Password = FPassword;
        }
        r.ResponseHead = FResponseHeaders.Lines();
        if (!r.ResponseHead.empty())
            r.StatusCode = FStatusCode;
        r.ResponseBodyInFile = !ResponseBody.KeptInMemory();
        r.ResponseBodySize = std::max<std::int64_t>(ResponseBody.Size() - answerFrom, 0);
        r.ResponseBodyStart = FirstBytes(ResponseBody, answerFrom, log.BodyBytes);
        r.BytesSent = FClient->BytesSent - sentBefore;
        r.BytesReceived = FClient->BytesReceived - receivedBefore;
        r.NewConnection = FMarks.Connected;
        if (r.NewConnection) {
            r.ConnectMs = FMarks.ConnectMs;
            r.ConnectedDuring = FMarks.ConnectedAt >= began;
        }
        FMarks.Connected = false;
        r.LocalPort = FMarks.LocalPort;
        r.TlsVersion = FMarks.Tls.Version;
        r.TlsCipher = FMarks.Tls.Cipher;
        r.PeerFingerprint = FMarks.Tls.Peer.Fingerprint;
        r.Hop = FHop;
        log.Add(std::move(r));
    };

    const TRecordingSpan recording(FRecording);
    try {
        SendAndRead(RequestBody, ResponseBody);
    } catch (const ECancelled& e) {
        r.Outcome = roCancelled;
        r.Error = e.what();
        finish();
        throw;
    } catch (const std::exception& e) {
        r.Outcome = roFailed;
        r.Error = e.what();
        finish();
        throw;
    }
    r.Outcome = roAnswered;
    finish();
}

} // namespace zyn
