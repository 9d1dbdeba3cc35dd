#include "webdav/InflatingStream.h"

#include "platform/Errors.h"

#include <zlib.h>

namespace zyn {

struct TInflatingStream::TState {
    z_stream Z{};
    bool Initialised = false;
};

TInflatingStream::TInflatingStream(TStream& Target, TFormat Format)
    : FTarget(Target), FFormat(Format), FState(std::make_unique<TState>()) {}

TInflatingStream::~TInflatingStream() {
    if (FState->Initialised)
        inflateEnd(&FState->Z);
}

void TInflatingStream::Start() {
    // A zlib header: compression method 8, a window of at most 32 KiB, and a
    // check value that makes the first two bytes a multiple of 31.
    const auto b0 = static_cast<unsigned char>(FHead[0]);
    const auto b1 = FHead.size() > 1 ? static_cast<unsigned char>(FHead[1]) : 0u;
    const bool zlibFormat =
        FHead.size() > 1 && (b0 & 0x0F) == 8 && (b0 >> 4) <= 7 && ((b0 << 8) | b1) % 31 == 0;
    // 15 + 32: zlib's own detection of a gzip or a zlib header.
    const int windowBits = FFormat == ifGzip ? 15 + 32 : zlibFormat ? 15 : -15;
    if (inflateInit2(&FState->Z, windowBits) != Z_OK)
        throw EProtocolError(std::string("Cannot start decoding the ") + Name() + " answer");
    FState->Initialised = true;
    FStarted = true;
    // Made with the first coded bytes: a decoder that is never fed (an
    // answer refused before its body) costs nothing.
    FOut.resize(OutSize);
    std::string head;
    head.swap(FHead);
    Feed(reinterpret_cast<const unsigned char*>(head.data()), head.size());
}

void TInflatingStream::Feed(const unsigned char* Data, std::size_t Count) {
    z_stream& z = FState->Z;
    while (Count > 0 && !FEnded) {
        if (FBetween) {
            // After a gzip member: another member (its magic bytes), or
            // bytes that belong to no member and are ignored.
            const std::size_t take = std::min<std::size_t>(Count, 2 - FNext.size());
            FNext.append(reinterpret_cast<const char*>(Data), take);
            Data += take;
            Count -= take;
            if (FNext.size() < 2)
                return;
            if (FNext != "\x1f\x8b") {
                FEnded = true;
                return;
            }
            if (inflateReset(&z) != Z_OK)
                throw EProtocolError(std::string("Cannot start decoding the ") + Name() +
                                     " answer");
            FBetween = false;
            std::string next;
            next.swap(FNext);
            Feed(reinterpret_cast<const unsigned char*>(next.data()), next.size());
            continue;
        }
        // zlib counts in 32-bit units; feed huge blocks in parts.
        const uInt part = static_cast<uInt>(std::min<std::size_t>(Count, 1u << 30));
        z.next_in = const_cast<Bytef*>(Data);
        z.avail_in = part;
        do {
            z.next_out = FOut.data();
            z.avail_out = static_cast<uInt>(FOut.size());
            int rc = inflate(&z, Z_NO_FLUSH);
            std::size_t produced = FOut.size() - z.avail_out;
            if (produced > 0)
                FTarget.Write(FOut.data(), produced);
            if (rc == Z_STREAM_END) {
                // A gzip body may hold several members, one after another
                // (RFC 1952); after any other coded stream the rest is ignored.
                if (FFormat == ifGzip)
                    FBetween = true;
                else
                    FEnded = true;
                break;
            }
            if (rc == Z_BUF_ERROR && z.avail_in == 0)
                break;
            if (rc != Z_OK)
                throw EProtocolError(std::string("Invalid ") + Name() + " data in the answer (" +
                                     (z.msg != nullptr ? z.msg : "error " + std::to_string(rc)) +
                                     ")");
        } while (z.avail_in > 0 || z.avail_out == 0);
        const std::size_t used = part - z.avail_in;
        Data += used;
        Count -= used;
    }
}

void TInflatingStream::Write(const void* Buffer, std::size_t Count) {
    if (Count == 0 || FEnded)
        return;
    const auto* p = static_cast<const unsigned char*>(Buffer);
    if (!FStarted) {
        const std::size_t take = std::min<std::size_t>(Count, 2 - FHead.size());
        FHead.append(reinterpret_cast<const char*>(p), take);
        p += take;
        Count -= take;
        if (FHead.size() < 2)
            return;
        Start();
    }
    Feed(p, Count);
}

void TInflatingStream::Finish() {
    if (!FStarted && FHead.empty())
        return; // no body at all
    if (!FStarted)
        Start();
    if (!FEnded && !FBetween)
        throw EProtocolError(std::string("Incomplete ") + Name() + " data in the answer");
}

} // namespace zyn
