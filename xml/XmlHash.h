#pragma once
// The hash of the reader's name tables: SipHash-1-3 under a key drawn at
// random once per process. The names come from the server, so an unkeyed
// hash would let a server choose names that all land on one slot and make a
// listing take time quadratic in its size; without the key the slots of a
// name cannot be told in advance.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zyn::xml {

struct THashKey {
    std::uint64_t K0, K1;
};

// The process's key, drawn on first use.
const THashKey& ProcessHashKey() noexcept;

namespace sip {

inline std::uint64_t Rotl(std::uint64_t X, int B) {
    return (X << B) | (X >> (64 - B));
}

struct TState {
    std::uint64_t V0, V1, V2, V3;
    void Round() {
        V0 += V1;
        V1 = Rotl(V1, 13);
        V1 ^= V0;
        V0 = Rotl(V0, 32);
        V2 += V3;
        V3 = Rotl(V3, 16);
        V3 ^= V2;
        V0 += V3;
        V3 = Rotl(V3, 21);
        V3 ^= V0;
        V2 += V1;
        V1 = Rotl(V1, 17);
        V1 ^= V2;
        V2 = Rotl(V2, 32);
    }
    void Absorb(std::uint64_t M) {
        V3 ^= M;
        Round();
        V0 ^= M;
    }
};

} // namespace sip

// SipHash-1-3 of the N bytes at P (words read little-endian) under Key.
inline std::uint64_t KeyedHash(const THashKey& Key, const char* P, std::size_t N) {
    sip::TState s{Key.K0 ^ 0x736f6d6570736575ull, Key.K1 ^ 0x646f72616e646f6dull,
                  Key.K0 ^ 0x6c7967656e657261ull, Key.K1 ^ 0x7465646279746573ull};
    const char* end = P + (N & ~std::size_t(7));
    for (; P < end; P += 8) {
        std::uint64_t m = 0;
        for (int i = 0; i < 8; ++i)
            m |= std::uint64_t(static_cast<unsigned char>(P[i])) << (8 * i);
        s.Absorb(m);
    }
    std::uint64_t last = std::uint64_t(N & 0xff) << 56;
    for (std::size_t i = 0; i < (N & 7); ++i)
        last |= std::uint64_t(static_cast<unsigned char>(P[i])) << (8 * i);
    s.Absorb(last);
    s.V2 ^= 0xff;
    s.Round();
    s.Round();
    s.Round();
    return s.V0 ^ s.V1 ^ s.V2 ^ s.V3;
}

} // namespace zyn::xml
