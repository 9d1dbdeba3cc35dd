#include "webdav/AnswerBody.h"

#include "platform/Errors.h"
#include "platform/ForwardingStream.h"
#include "platform/TextUtils.h"

#include <algorithm>

namespace zyn {

namespace {

bool IsDeflate(std::string_view Coding) {
    return SameText(Coding, "deflate");
}
bool IsGzip(std::string_view Coding) {
    return SameText(Coding, "gzip") || SameText(Coding, "x-gzip");
}

std::string BodyLimitMessage(std::int64_t Limit) {
    return "Answer body larger than " + std::to_string(Limit) + " bytes";
}

std::string RatioMessage(std::int64_t Ratio) {
    return "Answer body expands more than " + std::to_string(Ratio) + " times when decoded";
}

} // namespace

// Counts the bytes written through it and refuses those beyond the limit, so
// that the body never takes more memory than allowed.
class TAnswerBody::TLimit final : public TForwardingStream {
public:
    TLimit(TStream& Target, std::int64_t Limit, std::int64_t MaxRatio)
        : TForwardingStream(Target), FLimit(Limit), FMaxRatio(MaxRatio) {}

    // The coded bytes received so far, when the body is decoded.
    const std::int64_t* Coded = nullptr;

    void Write(const void* Buffer, std::size_t Count) override {
        const std::uint64_t after = static_cast<std::uint64_t>(FWritten) + Count;
        if (FLimit > 0 && after > static_cast<std::uint64_t>(FLimit))
            throw EProtocolError(BodyLimitMessage(FLimit));
        if (Coded != nullptr && FMaxRatio > 0 && after > MinBytesForRatio &&
            after / static_cast<std::uint64_t>(FMaxRatio) > static_cast<std::uint64_t>(*Coded))
            throw EProtocolError(RatioMessage(FMaxRatio));
        Target().Write(Buffer, Count);
        FWritten += static_cast<std::int64_t>(Count);
    }
    using TStream::Write;

private:
    std::int64_t FLimit;
    std::int64_t FMaxRatio;
    std::int64_t FWritten = 0;
};

// Counts the coded bytes on their way into the decoders.
class TAnswerBody::TCodedCount final : public TStream {
public:
    explicit TCodedCount(TStream& Next) : FNext(Next) {}

    std::int64_t Size() const override { return FCount; }
    std::int64_t Position() const override { return FCount; }
    void SetPosition(std::int64_t) override {}
    void SetSize(std::int64_t) override {}
    std::size_t Read(void*, std::size_t) override { return 0; }
    void Write(const void* Buffer, std::size_t Count) override {
        // Handed on in small slices, each counted before the decoder writes
        // what it makes: a whole block counted at once would let its first
        // bytes expand two hundred times the block before the check.
        constexpr std::size_t Slice = 4096;
        const auto* p = static_cast<const char*>(Buffer);
        while (Count > 0) {
            const std::size_t n = std::min(Count, Slice);
            FCount += static_cast<std::int64_t>(n);
            FNext.Write(p, n);
            p += n;
            Count -= n;
        }
    }
    using TStream::Write;

    std::int64_t FCount = 0;

private:
    TStream& FNext;
};

void AddCodings(std::string_view Value, std::vector<std::string>& Codings) {
    while (!Value.empty()) {
        const std::size_t comma = Value.find(',');
        // A coding may carry parameters (";q=..." is not sent in answers, but
        // nothing forbids others); the name alone counts.
        std::string_view item = Value.substr(0, comma);
        item = TrimView(item.substr(0, item.find(';')));
        if (!item.empty() && !SameText(item, "identity") && !SameText(item, "chunked"))
            Codings.emplace_back(item);
        if (comma == std::string_view::npos)
            break;
        Value.remove_prefix(comma + 1);
    }
}

bool CanDecode(const std::vector<std::string>& Codings) {
    for (const std::string& c : Codings)
        if (!IsDeflate(c) && !IsGzip(c))
            return false;
    return true;
}

TAnswerBody::TAnswerBody(TStream& Target, const std::vector<std::string>& Codings,
                         std::int64_t Limit, std::int64_t MaxRatio)
    : FInput(&Target) {
    // A body with a coding that cannot be undone is kept as received, the
    // codings that could be undone included: a body half decoded would be
    // neither what the server sent nor what it meant.
    const bool decoded = !Codings.empty() && CanDecode(Codings);
    if (Limit > 0 || (decoded && MaxRatio > 0)) {
        FLimit = std::make_unique<TLimit>(Target, Limit, decoded ? MaxRatio : 0);
        FInput = FLimit.get();
    }
    if (!decoded)
        return;
    for (const std::string& c : Codings) {
        FDecoders.push_back(std::make_unique<TInflatingStream>(
            *FInput, IsGzip(c) ? TInflatingStream::ifGzip : TInflatingStream::ifDeflate));
        FInput = FDecoders.back().get();
    }
    if (FLimit) {
        FCoded = std::make_unique<TCodedCount>(*FInput);
        FLimit->Coded = &FCoded->FCount;
        FInput = FCoded.get();
    }
}

TAnswerBody::~TAnswerBody() = default;

void TAnswerBody::Finish() {
    // The outermost coding first: its end flushes what the next one gets.
    for (auto d = FDecoders.rbegin(); d != FDecoders.rend(); ++d)
        (*d)->Finish();
}

} // namespace zyn
