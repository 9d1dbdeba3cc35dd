#pragma once
// A set of the members of an enumeration of at most eight members, stored in
// one byte: member m is bit (1 << m). Used for lock scopes and search options.
#include <cstdint>
#include <initializer_list>

namespace zyn {

template <typename E> class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> Members) {
        for (E m : Members)
            FBits |= Bit(m);
    }
    static constexpr TEnumSet FromBits(std::uint8_t Bits) {
        TEnumSet s;
        s.FBits = Bits;
        return s;
    }
    constexpr std::uint8_t Bits() const { return FBits; }
    constexpr bool Contains(E m) const { return (FBits & Bit(m)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr void Include(E m) { FBits = static_cast<std::uint8_t>(FBits | Bit(m)); }
    constexpr void Exclude(E m) { FBits = static_cast<std::uint8_t>(FBits & ~Bit(m)); }
    friend constexpr bool operator==(TEnumSet a, TEnumSet b) { return a.FBits == b.FBits; }

private:
    static constexpr std::uint8_t Bit(E m) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(m));
    }
    std::uint8_t FBits = 0;
};

} // namespace zyn
