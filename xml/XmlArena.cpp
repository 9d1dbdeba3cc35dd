#include "xml/XmlArena.h"

#include <new>

namespace zyn::xml {

namespace {
constexpr std::size_t FirstBlock = 64 * 1024;
constexpr std::size_t LargestBlock = 4 * 1024 * 1024;
} // namespace

TArena::~TArena() {
    for (const TBlock& b : FBlocks)
        ::operator delete(b.Data);
}

void* TArena::AllocateInNewBlock(std::size_t Size, std::size_t Align) {
    const std::size_t need = Size + Align;
    std::size_t next = FCur == 0 ? 0 : FIndex + 1;
    // A kept block serves when it is large enough; a smaller one makes way.
    while (next < FBlocks.size() && FBlocks[next].Size < need) {
        FReserved -= FBlocks[next].Size;
        ::operator delete(FBlocks[next].Data);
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
        FBlocks.push_back({static_cast<char*>(::operator new(size)), size});
        FReserved += size;
    }
    FIndex = next;
    FCur = reinterpret_cast<std::uintptr_t>(FBlocks[next].Data);
    FEnd = FCur + FBlocks[next].Size;
    std::uintptr_t p = (FCur + (Align - 1)) & ~std::uintptr_t(Align - 1);
    FCur = p + Size;
    return reinterpret_cast<void*>(p);
}

void TArena::Reset() {
    const std::size_t used = FCur == 0 ? 0 : FIndex + 1;
    while (FBlocks.size() > used) {
        FReserved -= FBlocks.back().Size;
        ::operator delete(FBlocks.back().Data);
        FBlocks.pop_back();
    }
    FIndex = 0;
    FCur = 0;
    FEnd = 0;
}

} // namespace zyn::xml
