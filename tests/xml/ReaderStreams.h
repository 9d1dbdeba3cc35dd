#pragma once
// A stream that keeps its bytes to itself (no Memory()) and hands out at most
// Piece bytes per read, so that a reader must buffer and refill.
#include "platform/Streams.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zyn::xmltest {

class TChunkStream final : public TStream {
public:
    TChunkStream(std::string Bytes, std::size_t Piece) : FData(std::move(Bytes)), FPiece(Piece) {}

    std::int64_t Size() const override { return static_cast<std::int64_t>(FData.size()); }
    std::int64_t Position() const override { return FPos; }
    void SetPosition(std::int64_t Pos) override { FPos = Pos < 0 ? 0 : Pos; }
    void SetSize(std::int64_t NewSize) override {
        FData.resize(static_cast<std::size_t>(NewSize));
        FPos = std::min(FPos, NewSize);
    }
    std::size_t Read(void* Buffer, std::size_t Count) override {
        if (FPos >= Size())
            return 0;
        std::size_t n = std::min({Count, FPiece, static_cast<std::size_t>(Size() - FPos)});
        std::memcpy(Buffer, FData.data() + FPos, n);
        FPos += static_cast<std::int64_t>(n);
        return n;
    }
    void Write(const void*, std::size_t) override {}
    using TStream::Write;

private:
    std::string FData;
    std::size_t FPiece;
    std::int64_t FPos = 0;
};

} // namespace zyn::xmltest
