#pragma once
// A table that finds the stored copy of a short byte string seen before in
// the same load: a listing repeats the same twenty element names and the same
// namespace attributes hundreds of thousands of times, and each is kept once.
// Each entry also remembers which entry was asked for right after it, so in
// a listing, where the names come in the same order for every response, the
// next name is usually known before it is looked up. The slots are chosen by
// a keyed hash, so that names a server picks cannot be made to share them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "xml/XmlHash.h"

namespace zyn::xml {

inline std::uint64_t Load64(const char* P) {
    std::uint64_t v;
    std::memcpy(&v, P, sizeof v);
    return v;
}

inline std::uint32_t Load32(const char* P) {
    std::uint32_t v;
    std::memcpy(&v, P, sizeof v);
    return v;
}

// Whether the N bytes at A and B are equal; short names are compared in a
// few word loads instead of a call.
inline bool SameBytes(const char* A, const char* B, std::size_t N) {
    if (N >= 8) {
        for (std::size_t i = 0; i + 8 < N; i += 8)
            if (Load64(A + i) != Load64(B + i))
                return false;
        return Load64(A + N - 8) == Load64(B + N - 8);
    }
    if (N >= 4)
        return Load32(A) == Load32(B) && Load32(A + N - 4) == Load32(B + N - 4);
    for (std::size_t i = 0; i < N; ++i)
        if (A[i] != B[i])
            return false;
    return true;
}

class TInternTable {
public:
    static constexpr std::uint32_t None = UINT32_MAX;
    struct TEntry {
        std::uint64_t Hash;
        const char* Key;
        std::size_t KeySize;
        const char* First;  // what the caller stores for the key
        const char* Second; // a second stored value
        std::uint32_t Next; // the entry asked for right after this one, last time
    };

    TInternTable() { FSlots.assign(InitialSlots, None); }

    // The entry for Key, when the table holds it; remembers the order.
    const TEntry* Find(const char* Key, std::size_t Size) {
        if (FLast != None) {
            const std::uint32_t guess = FEntries[FLast].Next;
            if (guess != None) {
                const TEntry& e = FEntries[guess];
                if (e.KeySize == Size && SameBytes(e.Key, Key, Size)) {
                    FLast = guess;
                    return &e;
                }
            }
        }
        FHash = KeyedHash(FKey, Key, Size);
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t i = FHash & mask;; i = (i + 1) & mask) {
            const std::uint32_t at = FSlots[i];
            if (at == None) {
                FFree = i;
                return nullptr;
            }
            const TEntry& e = FEntries[at];
            if (e.Hash == FHash && e.KeySize == Size && SameBytes(e.Key, Key, Size)) {
                Follow(at);
                return &e;
            }
        }
    }
    // Adds the key that the last Find did not find; Key must stay valid
    // until the next Reset.
    void Add(const char* Key, std::size_t Size, const char* First, const char* Second) {
        const auto at = static_cast<std::uint32_t>(FEntries.size());
        FEntries.push_back({FHash, Key, Size, First, Second, None});
        FSlots[FFree] = at;
        Follow(at);
        if (FEntries.size() * 2 > FSlots.size())
            Grow();
    }
    // Bytes the table itself takes (the keys are stored elsewhere).
    std::size_t Bytes() const {
        return FSlots.capacity() * sizeof(std::uint32_t) + FEntries.capacity() * sizeof(TEntry);
    }
    // Forgets every key (their bytes belong to the load that ends).
    void Reset() {
        FLast = None;
        if (FEntries.empty())
            return;
        FEntries.clear();
        if (FSlots.size() > InitialSlots * 16) {
            FSlots.assign(InitialSlots, None);
            FSlots.shrink_to_fit();
            FEntries.shrink_to_fit();
        } else {
            std::fill(FSlots.begin(), FSlots.end(), None);
        }
    }

private:
    static constexpr std::size_t InitialSlots = 256;
    void Follow(std::uint32_t At) {
        if (FLast != None)
            FEntries[FLast].Next = At;
        FLast = At;
    }
    void Grow() {
        FSlots.assign(FSlots.size() * 2, None);
        const std::size_t mask = FSlots.size() - 1;
        for (std::uint32_t at = 0; at < FEntries.size(); ++at) {
            std::size_t i = FEntries[at].Hash & mask;
            while (FSlots[i] != None)
                i = (i + 1) & mask;
            FSlots[i] = at;
        }
    }
    THashKey FKey = ProcessHashKey();
    std::vector<std::uint32_t> FSlots;
    std::vector<TEntry> FEntries;
    std::uint32_t FLast = None;
    std::uint64_t FHash = 0;
    std::size_t FFree = 0;
};

} // namespace zyn::xml
