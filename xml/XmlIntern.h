#pragma once
// A table that finds the stored copy of a short byte string seen before in
// the same load: a listing repeats the same twenty element names and the same
// namespace attributes hundreds of thousands of times, and each is kept once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zyn::xml {

inline std::uint64_t Load64(const char* P) {
    std::uint64_t v;
    std::memcpy(&v, P, sizeof v);
    return v;
}

inline std::uint64_t Mix(std::uint64_t X) {
    X *= 0xbf58476d1ce4e5b9ull;
    return X ^ (X >> 31);
}

inline std::uint64_t HashBytes(const char* P, std::size_t N) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ N;
    if (N >= 8) {
        const char* last = P + N - 8;
        for (; P < last; P += 8)
            h = Mix(h ^ Load64(P));
        return Mix(h ^ Load64(last));
    }
    std::uint64_t t = 0;
    for (std::size_t i = 0; i < N; ++i)
        t = (t << 8) | static_cast<unsigned char>(P[i]);
    return Mix(h ^ t);
}

class TInternTable {
public:
    struct TSlot {
        std::uint64_t Hash;
        const char* Key; // nullptr: free
        std::size_t KeySize;
        const char* First;  // what the caller stores for the key
        const char* Second; // a second stored value
    };

    TInternTable() { FSlots.resize(InitialSlots); }

    // The slot holding Key, or the free slot where it belongs.
    TSlot& Find(std::uint64_t Hash, const char* Key, std::size_t Size) {
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t i = Hash & mask;; i = (i + 1) & mask) {
            TSlot& s = FSlots[i];
            if (!s.Key)
                return s;
            if (s.Hash == Hash && s.KeySize == Size && std::memcmp(s.Key, Key, Size) == 0)
                return s;
        }
    }
    // Fills the free slot that Find returned.
    void Fill(TSlot& Slot, std::uint64_t Hash, const char* Key, std::size_t Size, const char* First,
              const char* Second) {
        Slot = {Hash, Key, Size, First, Second};
        if (++FUsed * 2 > FSlots.size())
            Grow();
    }
    // Forgets every key (their bytes belong to the load that ends).
    void Reset() {
        if (FUsed == 0)
            return;
        if (FSlots.size() > InitialSlots * 16)
            FSlots.assign(InitialSlots, TSlot{});
        else
            std::fill(FSlots.begin(), FSlots.end(), TSlot{});
        FUsed = 0;
    }

private:
    static constexpr std::size_t InitialSlots = 256;
    void Grow() {
        std::vector<TSlot> old(FSlots.size() * 2, TSlot{});
        old.swap(FSlots);
        const std::size_t mask = FSlots.size() - 1;
        for (const TSlot& s : old) {
            if (!s.Key)
                continue;
            std::size_t i = s.Hash & mask;
            while (FSlots[i].Key)
                i = (i + 1) & mask;
            FSlots[i] = s;
        }
    }
    std::vector<TSlot> FSlots;
    std::size_t FUsed = 0;
};

} // namespace zyn::xml
