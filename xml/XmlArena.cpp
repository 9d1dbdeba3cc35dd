#include "xml/XmlArena.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zyn::xml {

namespace {
constexpr std::size_t FirstBlock = 64 * 1024;
constexpr std::size_t LargestBlock = 16 * 1024 * 1024;

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// Blocks from this size on are mappings of their own, made present in steps
// of this size: a page fault costs more than the scanning of the bytes that
// fill its page, and one call that makes a whole step present costs far less
// than the faults it saves. A step ahead is the most that is present and not
// yet used.
constexpr std::size_t MappedBlock = 1024 * 1024;
constexpr std::size_t PresentStep = 1024 * 1024;

bool IsMapped(std::size_t Size) {
    return Size >= MappedBlock;
}

std::size_t RoundSize(std::size_t Size) {
    return IsMapped(Size) ? (Size + 4095) & ~std::size_t(4095) : Size;
}

char* NewBlock(std::size_t Size) {
    if (!IsMapped(Size))
        return static_cast<char*>(::operator new(Size));
    void* p = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<char*>(p);
}

void FreeBlock(char* Data, std::size_t Size) {
    if (IsMapped(Size))
        ::munmap(Data, Size);
    else
        ::operator delete(Data);
}

// Makes the block's bytes from Present up to at least Want present; returns
// the new Present.
std::size_t MakePresent(char* Data, std::size_t Size, std::size_t Present, std::size_t Want) {
    if (!IsMapped(Size))
        return Size;
    std::size_t upTo = (Want + PresentStep - 1) / PresentStep * PresentStep;
    if (upTo > Size)
        upTo = Size;
    const std::size_t from = Present & ~std::size_t(4095);
    // A failure only means that the pages come by page faults after all.
    (void)::madvise(Data + from, upTo - from, MADV_POPULATE_WRITE);
    return upTo;
}
#else
std::size_t RoundSize(std::size_t Size) {
    return Size;
}
char* NewBlock(std::size_t Size) {
    return static_cast<char*>(::operator new(Size));
}
void FreeBlock(char* Data, std::size_t) {
    ::operator delete(Data);
}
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
        size = RoundSize(size);
        FBlocks.reserve(FBlocks.size() + 1);
        FBlocks.push_back({NewBlock(size), size, 0});
        FReserved += size;
    }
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

void TArena::Reset() {
    const std::size_t used = FCur == 0 ? 0 : FIndex + 1;
    while (FBlocks.size() > used) {
        FReserved -= FBlocks.back().Size;
        FreeBlock(FBlocks.back().Data, FBlocks.back().Size);
        FBlocks.pop_back();
    }
    FIndex = 0;
    FCur = 0;
    FEnd = 0;
}

} // namespace zyn::xml
