#include "xml/XmlHash.h"

#include <chrono>
#include <random>

namespace zyn::xml {

namespace {

THashKey DrawKey() noexcept {
    THashKey key{0, 0};
    try {
        std::random_device device;
        key.K0 = (std::uint64_t(device()) << 32) ^ device();
        key.K1 = (std::uint64_t(device()) << 32) ^ device();
    } catch (...) {
        // No source of randomness: the clock and an address still make the
        // key differ from process to process.
        const auto now = static_cast<std::uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
        key.K0 = now * 0x9E3779B97F4A7C15ull;
        key.K1 = reinterpret_cast<std::uintptr_t>(&key) ^ (now >> 17);
    }
    return key;
}

} // namespace

const THashKey& ProcessHashKey() noexcept {
    static const THashKey key = DrawKey();
    return key;
}

} // namespace zyn::xml
