// The exchange as the log sees it: every hop (the request, and the same
// request again after a redirect or an authentication challenge) written
// into a record of its own with what went each way, how long each step took
// and how it ended, also when it fails; and one record for an exchange that
// failed before its first hop was sent.
#include "webdav/ExchangeRecorder.h"

#include "platform/Errors.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "webdav/ExchangeLog.h"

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

} // namespace

TExchangeRecorder::TExchangeSpan::TExchangeSpan(TExchangeRecorder& Recorder,
                                                const TTcpClient& Client)
    : FRecorder(Recorder) {
    FRecorder.FInExchange = true;
    FRecorder.Marks.Hops = 0;
    FRecorder.Marks.BeginHop(Client);
}

TExchangeRecorder::THopSpan::THopSpan(TExchangeRecorder& Recorder, const TTcpClient& Client)
    : FRecorder(Recorder) {
    FRecorder.FInHop = true;
    // A hop sent outside an exchange of its own (none today) starts here.
    if (!FRecorder.FInExchange)
        FRecorder.Marks.BeginHop(Client);
    FRecorder.Marks.Sent = FRecorder.Marks.FirstByte = TClock::time_point{};
}

void TExchangeRecorder::ExchangeFailed(const TRecordedState& Now, const std::exception& Error) {
    if (Marks.Hops != 0)
        return;
    TExchangeRecord r = RecordOf(Now);
    r.Outcome = dynamic_cast<const ECancelled*>(&Error) != nullptr ? roCancelled : roFailed;
    r.Error = Error.what();
    Now.Log.Add(std::move(r));
}

void TExchangeRecorder::HopEnded(const TRecordedState& Now, std::int32_t Hop,
                                 const std::exception* Error) {
    TExchangeRecord r = RecordOf(Now);
    if (Error == nullptr)
        r.Outcome = roAnswered;
    else {
        r.Outcome = dynamic_cast<const ECancelled*>(Error) != nullptr ? roCancelled : roFailed;
        r.Error = Error->what();
    }
    r.Hop = Hop;
    ++Marks.Hops;
    Now.Log.Add(std::move(r));
    Marks.BeginHop(Now.Client); // the next hop starts where this one ends
}

// One hop, or the exchange's failure before its first hop: the record of
// what the buffers and the connection hold now, from the marks of its start.
TExchangeRecord TExchangeRecorder::RecordOf(const TRecordedState& Now) {
    const TExchangeLog& Log = Now.Log;
    const TTcpClient& Client = Now.Client;
    TExchangeRecord r;
    const TClock::time_point began = Marks.HopBegan;
    r.Start = Marks.HopStart;
    r.TotalMs = MsBetween(began, TClock::now());
    r.SentMs = MsBetween(began, Marks.Sent);
    r.FirstByteMs = MsBetween(began, Marks.FirstByte);
    if (Now.RequestHead.Count() > 0) {
        const std::string& line = Now.RequestHead[0];
        const std::size_t from = line.find(' ');
        const std::size_t to = line.rfind(' ');
        r.Method = line.substr(0, from);
        if (from != std::string::npos && to > from)
            r.Target = line.substr(from + 1, to - from - 1);
    }
    for (const std::string& line : Now.RequestHead)
        r.RequestHead.push_back(Log.KeepCredentials ? line : MaskedCredentials(line));
    // The server the hop went to (a redirect may have led elsewhere).
    const bool connected = !Client.Host.empty();
    r.Secure = connected ? Client.Secure : Now.Secure;
    r.Host = connected ? Client.Host : Now.Host;
    r.Port = connected ? Client.Port : Now.Port;
    if (!Now.User.empty() && !r.RequestHeader("Authorization").empty()) {
        r.User = Now.User;
        if (Log.KeepCredentials)
            r.Password = Now.Password;
    }
    r.RequestBodySize = Now.RequestBody.Size();
    r.RequestBodyStart = FirstBytes(Now.RequestBody, 0, Log.BodyBytes);
    r.ResponseHead = Now.ResponseHead.Lines();
    if (!r.ResponseHead.empty())
        r.StatusCode = Now.StatusCode;
    r.ResponseBodyInFile = !Now.ResponseBody.KeptInMemory();
    r.ResponseBodySize = std::max<std::int64_t>(Now.ResponseBody.Size() - Now.AnswerFrom, 0);
    r.ResponseBodyStart = FirstBytes(Now.ResponseBody, Now.AnswerFrom, Log.BodyBytes);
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
