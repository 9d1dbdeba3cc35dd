#pragma once
// The storage of the nodes and texts of one load: large blocks handed out
// front to back and given back all at once when the next load begins. The
// blocks are kept for that next load, as far as the last load needed them.
// The pages of a large block are made present a step at a time, just before
// they are handed out, in one call to the system instead of one page fault
// per page.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zyn::xml {

class TArena {
public:
    TArena() = default;
    TArena(const TArena&) = delete;
    TArena& operator=(const TArena&) = delete;
    ~TArena();

    // FEnd is where the present part of the block in use ends.
    void* Allocate(std::size_t Size, std::size_t Align) {
        std::uintptr_t p = (FCur + (Align - 1)) & ~std::uintptr_t(Align - 1);
        if (p + Size > FEnd || FCur == 0)
            return AllocateInNewBlock(Size, Align);
        FCur = p + Size;
        return reinterpret_cast<void*>(p);
    }
    // Gives back the end of the latest allocation, from End on.
    void GiveBack(const void* End) { FCur = reinterpret_cast<std::uintptr_t>(End); }

    // Where the next allocation would begin, to hand back everything
    // allocated after it at once (Rewind); the blocks stay for what follows.
    // The blocks reached after the mark count as not reached again.
    struct TMark {
        std::size_t Index;
        std::uintptr_t Cur, End;
        std::size_t InUse;
    };
    TMark Mark() const { return {FIndex, FCur, FEnd, FInUse}; }
    void Rewind(const TMark& M) {
        FIndex = M.Index;
        FCur = M.Cur;
        FEnd = M.End;
        FInUse = M.InUse;
    }

    // Forgets everything handed out. Blocks that the last load did not reach
    // are freed; the others serve the next load.
    void Reset();
    // Frees every block: after a load that failed, its storage goes at once.
    void Release();
    // Bytes held in blocks.
    std::size_t Reserved() const { return FReserved; }
    // The most bytes the blocks one load reaches may hold, 0 for no limit:
    // a block that would go beyond it raises ETreeLimitError instead. The
    // blocks that Partner (another arena of the same load) has reached
    // count too.
    void SetLimit(std::size_t Bytes, const TArena* Partner = nullptr) {
        FLimit = Bytes;
        FPartner = Partner;
    }
    // Bytes of the blocks the current load has reached.
    std::size_t InUse() const { return FCur == 0 ? 0 : FInUse; }

private:
    void* AllocateInNewBlock(std::size_t Size, std::size_t Align);
    // Makes more of the block in use present; false when it is at its end.
    bool Extend(std::size_t Size, std::size_t Align);
    struct TBlock {
        char* Data;
        std::size_t Size;
        std::size_t Present; // bytes from Data on known to be present
    };
    std::vector<TBlock> FBlocks;
    std::size_t FIndex = 0; // the block in use, when FCur is not 0
    std::uintptr_t FCur = 0;
    std::uintptr_t FEnd = 0;
    std::size_t FReserved = 0;
    std::size_t FLimit = 0;
    std::size_t FInUse = 0; // bytes of the blocks the current load has reached
    const TArena* FPartner = nullptr;
};

} // namespace zyn::xml
