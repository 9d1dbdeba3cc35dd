#pragma once
// The exchange log's recorder beneath the HTTP engine: the engine notes the
// moments of each hop in its marks and, when a hop ends or an exchange fails
// before its first hop, shows it what the buffers and the connection hold;
// the recorder makes the record and adds it to the log. It calls nothing of
// the engine.
#include "webdav/ExchangeMarks.h"

#include <cstdint>
#include <exception>
#include <string>

namespace zyn {

class TExchangeLog;
class TStream;
class TStringList;
class TTcpClient;
struct TExchangeRecord;

// What the engine holds when a record is made of it.
struct TRecordedState {
    TExchangeLog& Log;
    const TStringList& RequestHead;
    const TStringList& ResponseHead;
    std::int32_t StatusCode;
    const TTcpClient& Client;
    // The configured server and user: where the hop went when no
    // connection was opened, and whose credentials it carried.
    bool Secure;
    const std::string& Host;
    std::int32_t Port;
    const std::string& User;
    const std::string& Password;
    TStream& RequestBody;
    TStream& ResponseBody;
    // Where the answer's body starts in ResponseBody.
    std::int64_t AnswerFrom;
};

class TExchangeRecorder {
public:
    // The moments and facts of the hop that runs, noted by the engine.
    TExchangeMarks Marks;

    // Whether an exchange, or a hop, is being recorded now: one that starts
    // inside it is recorded as a part of it.
    bool InExchange() const { return FInExchange; }
    bool InHop() const { return FInHop; }

    // One exchange being recorded, for as long as it lives: its first hop
    // starts now.
    class TExchangeSpan {
    public:
        TExchangeSpan(TExchangeRecorder& Recorder, const TTcpClient& Client);
        ~TExchangeSpan() { FRecorder.FInExchange = false; }
        TExchangeSpan(const TExchangeSpan&) = delete;
        TExchangeSpan& operator=(const TExchangeSpan&) = delete;

    private:
        TExchangeRecorder& FRecorder;
    };
    // One hop being recorded, for as long as it lives.
    class THopSpan {
    public:
        THopSpan(TExchangeRecorder& Recorder, const TTcpClient& Client);
        ~THopSpan() { FRecorder.FInHop = false; }
        THopSpan(const THopSpan&) = delete;
        THopSpan& operator=(const THopSpan&) = delete;

    private:
        TExchangeRecorder& FRecorder;
    };

    // The exchange ended with Error: recorded when no hop went out to
    // record it (refused lines, a failed connect).
    void ExchangeFailed(const TRecordedState& Now, const std::exception& Error);
    // The hop that had Hop hops before it in its exchange ended: answered
    // (Error null), cancelled or failed. The next hop starts where it ends.
    void HopEnded(const TRecordedState& Now, std::int32_t Hop, const std::exception* Error);

private:
    // The record of Now, from the marks of the hop's start.
    TExchangeRecord RecordOf(const TRecordedState& Now);

    bool FInExchange = false;
    bool FInHop = false;
};

} // namespace zyn
