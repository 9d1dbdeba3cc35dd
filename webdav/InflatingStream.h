#pragma once
// Decoding of answers sent with the deflate or gzip coding, as they arrive.
#include "platform/Streams.h"

#include <memory>
#include <string>
#include <vector>

namespace zyn {

// A write-only stream that inflates every block written into it and writes
// the decoded bytes into Target at its position. Under the name deflate both
// forms that servers send are read: the zlib format (RFC 1950, the common
// one) and raw deflate (RFC 1951); the first two bytes tell which. Under the
// name gzip the gzip format (RFC 1952) is read, every member of it in turn,
// and zlib data sent under that name as well.
class TInflatingStream final : public TStream {
public:
    enum TFormat { ifDeflate, ifGzip };
    explicit TInflatingStream(TStream& Target, TFormat Format = ifDeflate);
    ~TInflatingStream() override;

    // Raises EProtocolError "Invalid deflate data in the answer (...)" (or
    // "Invalid gzip data ...").
    void Write(const void* Buffer, std::size_t Count) override;
    using TStream::Write;
    // To be called after the last coded byte: raises EProtocolError
    // "Incomplete deflate data in the answer" (or "... gzip ...") when bytes
    // arrived but the coded stream did not reach its end. An empty body is no
    // error.
    void Finish();

    std::int64_t Size() const override { return FTarget.Size(); }
    std::int64_t Position() const override { return FTarget.Position(); }
    void SetPosition(std::int64_t) override {}
    void SetSize(std::int64_t) override {}
    std::size_t Read(void*, std::size_t) override { return 0; }

private:
    struct TState;
    void Start();
    void Feed(const unsigned char* Data, std::size_t Count);

    const char* Name() const { return FFormat == ifGzip ? "gzip" : "deflate"; }

    TStream& FTarget;
    TFormat FFormat;
    std::unique_ptr<TState> FState;
    std::string FHead; // the first bytes, kept until the format is known
    bool FStarted = false;
    bool FEnded = false;
    bool FBetween = false; // a gzip member has ended; another may follow
    std::string FNext;     // the first bytes after it, until they tell
    static constexpr std::size_t OutSize = 64 * 1024;
    std::vector<unsigned char> FOut; // OutSize bytes once decoding has started
};

} // namespace zyn
