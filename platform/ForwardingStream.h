#pragma once
// A stream that hands every call on to another one, so that a stream which
// only watches or steers the bytes (counts them, refuses some, sends them to
// one place or another) overrides just what it does differently.
#include "platform/Streams.h"

namespace zyn {

class TForwardingStream : public TStream {
public:
    explicit TForwardingStream(TStream& Target) : FTarget(&Target) {}

    std::int64_t Size() const override { return FTarget->Size(); }
    std::int64_t Position() const override { return FTarget->Position(); }
    void SetPosition(std::int64_t Pos) override { FTarget->SetPosition(Pos); }
    void SetSize(std::int64_t NewSize) override { FTarget->SetSize(NewSize); }
    std::size_t Read(void* Buffer, std::size_t Count) override {
        return FTarget->Read(Buffer, Count);
    }
    void Write(const void* Buffer, std::size_t Count) override { FTarget->Write(Buffer, Count); }
    using TStream::Write;
    const char* Memory() const override { return FTarget->Memory(); }
    bool KeptInMemory() const override { return FTarget->KeptInMemory(); }

protected:
    TStream& Target() const { return *FTarget; }
    // From now on the calls go to Next.
    void SetTarget(TStream& Next) { FTarget = &Next; }

private:
    TStream* FTarget;
};

} // namespace zyn
