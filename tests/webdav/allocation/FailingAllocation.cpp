// The program's own global operator new and delete: malloc and free, with a
// per-thread count that TFailingAllocation arms.
#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

// One thread's hook. Allocations are counted only while Armed is set; the failing one clears Armed
// and sets Failed, and Count and Failed can still be read after that.
struct TArming {
    bool Armed;
    bool Failed;
    long Count;
    // Counts from 1. A 0 is never met, because Count is at least 1 when the two are compared.
    long FailAt;
};
// Plain data, so that reaching it never allocates.
constinit thread_local TArming Arming{false, false, 0, 0};

// False when this allocation is the one to fail.
bool MayAllocate() noexcept {
    if (!Arming.Armed)
        return true;
    // Counted before the comparison: with FailAt 3, allocations 1 and 2 pass, the third fails and
    // disarms, and the fourth passes without being counted.
    ++Arming.Count;
    if (Arming.Count != Arming.FailAt)
        return true;
    // Disarmed at once, so that the code handling the error can allocate again.
    Arming.Armed = false;
    Arming.Failed = true;
    return false;
}

void* Allocate(std::size_t Size) noexcept {
    // malloc(0) may return null, which OrThrow would take for a failure, so an empty request asks
    // for one byte.
    return MayAllocate() ? std::malloc(Size == 0 ? 1 : Size) : nullptr;
}

void* AllocateAligned(std::size_t Size, std::align_val_t Align) noexcept {
    if (!MayAllocate())
        return nullptr;
    void* p = nullptr;
    const std::size_t align = static_cast<std::size_t>(Align);
    // posix_memalign accepts only powers of two that are multiples of a pointer's size, so an
    // alignment of 4 is raised to 8 where pointers have 8 bytes.
    return posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align,
                          Size == 0 ? 1 : Size) == 0
               ? p
               : nullptr;
}

// Gives the throwing forms of new their std::bad_alloc; the nothrow forms skip it and return the
// null itself.
void* OrThrow(void* P) {
    if (P == nullptr)
        throw std::bad_alloc();
    return P;
}

} // namespace

namespace zyn::test {

TFailingAllocation::TFailingAllocation(long FailAt) {
    // Overwrites the whole state, so a second hook on the same thread restarts the count instead
    // of nesting.
    Arming = {true, false, 0, FailAt};
}
TFailingAllocation::~TFailingAllocation() {
    Arming.Armed = false;
}
long TFailingAllocation::Counted() const {
    return Arming.Count;
}
bool TFailingAllocation::Failed() const {
    return Arming.Failed;
}

} // namespace zyn::test

void* operator new(std::size_t Size) {
    return OrThrow(Allocate(Size));
}
void* operator new[](std::size_t Size) {
    return OrThrow(Allocate(Size));
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
    return Allocate(Size);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
    return Allocate(Size);
}
void* operator new(std::size_t Size, std::align_val_t Align) {
    return OrThrow(AllocateAligned(Size, Align));
}
void* operator new[](std::size_t Size, std::align_val_t Align) {
    return OrThrow(AllocateAligned(Size, Align));
}
void* operator new(std::size_t Size, std::align_val_t Align, const std::nothrow_t&) noexcept {
    return AllocateAligned(Size, Align);
}
void* operator new[](std::size_t Size, std::align_val_t Align, const std::nothrow_t&) noexcept {
    return AllocateAligned(Size, Align);
}

// Memory from malloc and from posix_memalign both goes back through free, so each form of delete
// can ignore its size, alignment and nothrow arguments. Releasing memory never touches the count.
void operator delete(void* P) noexcept {
    std::free(P);
}
void operator delete[](void* P) noexcept {
    std::free(P);
}
void operator delete(void* P, std::size_t) noexcept {
    std::free(P);
}
void operator delete[](void* P, std::size_t) noexcept {
    std::free(P);
}
void operator delete(void* P, const std::nothrow_t&) noexcept {
    std::free(P);
}
void operator delete[](void* P, const std::nothrow_t&) noexcept {
    std::free(P);
}
void operator delete(void* P, std::align_val_t) noexcept {
    std::free(P);
}
void operator delete[](void* P, std::align_val_t) noexcept {
    std::free(P);
}
void operator delete(void* P, std::size_t, std::align_val_t) noexcept {
    std::free(P);
}
void operator delete[](void* P, std::size_t, std::align_val_t) noexcept {
    std::free(P);
}
void operator delete(void* P, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(P);
}
void operator delete[](void* P, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(P);
}
