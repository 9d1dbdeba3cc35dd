#include "xml/XmlArena.h"

#include "xml/XmlLimits.h"

#include <algorithm>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zyn::xml {

namespace {
constexpr std::size_t FirstBlock = 64 * 1024;
constexpr std::size_t LargestBlock = 4 * 1024 * 1024;

char* NewBlock(std::size_t Size) {
    return static_cast<char*>(::operator new(Size));
}

void FreeBlock(char* Data, std::size_t) {
    ::operator delete(Data);
}

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// Blocks from this size on have their pages made present in steps of this
// size: a page fault costs more than the scanning of the bytes that fill its
// page, and one call that makes a whole step present costs far less than the
// faults it saves. A step ahead is the most that is present and not yet
// used; pages that the heap hands back already present cost little.
constexpr std::size_t PresentStep = 1024 * 1024;
constexpr std::uintptr_t Page = 4096;

// Makes the Size bytes (whole pages, at most one step) at From present,
// unless they are so already: storage that the heap hands back from an
// earlier use mostly is, and asking for present pages costs nearly as much
// as asking for new ones. A failure only means that the pages come by page
// faults after all.
void Populate(char* From, std::size_t Size) {
    unsigned char resident[PresentStep / Page];
    if (::mincore(From, Size, resident) == 0) {
        bool all = true;
        for (std::size_t i = 0; i < Size / Page && all; ++i)
            all = (resident[i] & 1) != 0;
        if (all)
            return;
    }
    (void)::madvise(From, Size, MADV_POPULATE_WRITE);
}

// Makes the block's bytes from Present up to at least Want present; returns
// the new Present. Only whole pages inside the block are asked for.
std::size_t MakePresent(char* Data, std::size_t Size, std::size_t Present, std::size_t Want) {
    if (Size < PresentStep)
        return Size;
    std::size_t upTo = (Want + PresentStep - 1) / PresentStep * PresentStep;
    if (upTo > Size)
        upTo = Size;
    const auto start = reinterpret_cast<std::uintptr_t>(Data);
    const std::uintptr_t from = (start + Present + Page - 1) & ~(Page - 1);
    const std::uintptr_t to = (start + upTo) & ~(Page - 1);
    for (std::uintptr_t at = from; at < to; at += PresentStep)
        Populate(reinterpret_cast<char*>(at), to - at < PresentStep ? to - at : PresentStep);
    return upTo;
}
#else
std::size_t MakePresent(char*, std::size_t Size, std::size_t, std::size_t) {
    return Size;
}
#endif
} // namespace

TArena::~TArena() {
    for (const TBlock& b : FBlocks)
        FreeBlock(b.Data, b.Size);
}

bool TArena::Extend(std::size_t Size, std::size_t Align) {
    TBlock& b = FBlocks[FIndex];
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(b.Data);
    const std::uintptr_t p = (FCur + (Align - 1)) & ~std::uintptr_t(Align - 1);
    if (b.Present >= b.Size || p + Size > start + b.Size)
        return false;
    b.Present = MakePresent(b.Data, b.Size, b.Present, p + Size - start);
    FEnd = start + b.Present;
    return true;
}

void* TArena::AllocateInNewBlock(std::size_t Size, std::size_t Align) {
    if (FCur != 0 && Extend(Size, Align))
        return Allocate(Size, Align);
    const std::size_t need = Size + Align;
    std::size_t next = FCur == 0 ? 0 : FIndex + 1;
    // The blocks this load has reached, kept ones included, are what it
    // takes; the limit holds before a block is reached or made.
    const std::size_t inUse = FCur == 0 ? 0 : FInUse;
    const std::size_t counted = inUse + (FPartner != nullptr ? FPartner->InUse() : 0);
    auto refuse = [&](std::size_t More) {
        return FLimit != 0 && More > FLimit - std::min(counted, FLimit);
    };
    // A kept block serves when it is large enough; a smaller one makes way.
    while (next < FBlocks.size() && FBlocks[next].Size < need) {
        FReserved -= FBlocks[next].Size;
        FreeBlock(FBlocks[next].Data, FBlocks[next].Size);
        FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(next));
    }
    if (next == FBlocks.size()) {
        // Blocks grow with what is held already, so that a large tree needs
        // few of them and a small one wastes little.
        std::size_t size = FReserved < FirstBlock ? FirstBlock : FReserved;
        if (size > LargestBlock)
            size = LargestBlock;
        if (size < need)
            size = need;
        if (refuse(size))
            RaiseTreeTooLarge(FLimit);
        FBlocks.reserve(FBlocks.size() + 1);
        FBlocks.push_back({NewBlock(size), size, 0});
        FReserved += size;
    } else if (refuse(FBlocks[next].Size)) {
        RaiseTreeTooLarge(FLimit);
    }
    FInUse = inUse + FBlocks[next].Size;
    FIndex = next;
    TBlock& b = FBlocks[next];
    FCur = reinterpret_cast<std::uintptr_t>(b.Data);
    std::uintptr_t p = (FCur + (Align - 1)) & ~std::uintptr_t(Align - 1);
    if (b.Present < p + Size - FCur)
        b.Present = MakePresent(b.Data, b.Size, b.Present, p + Size - FCur);
    FEnd = FCur + b.Present;
    FCur = p + Size;
    return reinterpret_cast<void*>(p);
}

void TArena::Release() {
    for (const TBlock& b : FBlocks)
        FreeBlock(b.Data, b.Size);
    FBlocks.clear();
    FBlocks.shrink_to_fit();
    FReserved = 0;
    FInUse = 0;
    FIndex = 0;
    FCur = 0;
    FEnd = 0;
}

void TArena::Reset() {
    const std::size_t used = FCur == 0 ? 0 : FIndex + 1;
    while (FBlocks.size() > used) {
        FReserved -= FBlocks.back().Size;
        FreeBlock(FBlocks.back().Data, FBlocks.back().Size);
        FBlocks.pop_back();
    }
    FIndex = 0;
    FInUse = 0;
    FCur = 0;
    FEnd = 0;
}

} // namespace zyn::xml
