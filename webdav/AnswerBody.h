#pragma once
// The way from the connection to the answer's body stream: the codings the
// server applied undone in reverse order, and a limit on what a body kept in
// memory may grow to.
#include "platform/Streams.h"
#include "webdav/InflatingStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zyn {

// Appends the codings named in a Content-Encoding or Transfer-Encoding
// value (a comma-separated list, in the order they were applied) to
// Codings, as written; "identity" and "chunked" are left out.
void AddCodings(std::string_view Value, std::vector<std::string>& Codings);

// Whether every one of Codings can be undone (deflate, gzip, x-gzip, in
// any letter case).
bool CanDecode(const std::vector<std::string>& Codings);

// Where the body's bytes go as they arrive: Input() undoes Codings (applied
// first to last) when all of them can be undone and otherwise passes the
// bytes as received, then writes into Target. When Limit > 0, the decoded
// body may hold at most Limit bytes: one byte more raises EProtocolError
// "Answer body larger than N bytes" before it is written. When MaxRatio > 0
// as well, a decoded body past MinBytesForRatio may hold at most MaxRatio
// times the coded bytes that made it ("Answer body expands more than N times
// when decoded"): a few megabytes of coded data cannot make a body, and a
// tree of it, hundreds of times their size.
class TAnswerBody {
public:
    TAnswerBody(TStream& Target, const std::vector<std::string>& Codings, std::int64_t Limit,
                std::int64_t MaxRatio = 0);
    ~TAnswerBody();
    TAnswerBody(const TAnswerBody&) = delete;
    TAnswerBody& operator=(const TAnswerBody&) = delete;

    TStream& Input() { return *FInput; }
    // After the last byte: raises EProtocolError when a coded stream did not
    // reach its end.
    void Finish();

    // Below this many decoded bytes the ratio is not judged: the head of a
    // body (a few repeated opening tags) may compress far better than its rest.
    static constexpr std::int64_t MinBytesForRatio = std::int64_t{1} << 20;

private:
    class TLimit;
    class TCodedCount;
    std::unique_ptr<TLimit> FLimit;
    std::unique_ptr<TCodedCount> FCoded;
    // Innermost (the coding applied first) first; the last one takes the input.
    std::vector<std::unique_ptr<TInflatingStream>> FDecoders;
    TStream* FInput;
};

} // namespace zyn
