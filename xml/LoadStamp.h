#pragma once
// What lets a reader's tree be dropped at once: every block of storage that a
// text or a child list takes for itself is counted, and a reader stamps the
// child lists it builds with the count at the end of its load. While the
// count has not moved since, nothing in such a tree owns anything (no text
// was set, no child added), so freeing it needs no walk over its nodes.
#include <cstdint>

namespace zyn::xml {

std::uint64_t OwnedStorageCount() noexcept;
void CountOwnedStorage() noexcept;

struct TLoadStamp {
    std::uint64_t OwnedCountAtEnd = 0;
    bool Complete = false; // the load ended and the count was taken
};

inline bool Untouched(const TLoadStamp& Stamp) noexcept {
    return Stamp.Complete && Stamp.OwnedCountAtEnd == OwnedStorageCount();
}

} // namespace zyn::xml
