#include "webdav/DAVresources.h"

namespace zyn {

namespace {

constexpr std::string_view Base64Table =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A zero group is the grave accent, never a space.
char UUChar(unsigned Value) {
    return Value == 0 ? '`' : static_cast<char>(Value + 32);
}

// Cuts Source into 6-bit groups, most significant bits first; a last partial
// group is completed with zero bits. Calls Emit for each group value.
template <typename F> void ForEachGroup(std::string_view Source, F Emit) {
    std::size_t i = 0;
    const std::size_t n = Source.size();
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(Source[k]); };
    for (; i + 3 <= n; i += 3) {
        unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        Emit((v >> 18) & 63);
        Emit((v >> 12) & 63);
        Emit((v >> 6) & 63);
        Emit(v & 63);
    }
    if (n - i == 1) {
        unsigned v = byte(i) << 16;
        Emit((v >> 18) & 63);
        Emit((v >> 12) & 63);
    } else if (n - i == 2) {
        unsigned v = (byte(i) << 16) | (byte(i + 1) << 8);
        Emit((v >> 18) & 63);
        Emit((v >> 12) & 63);
        Emit((v >> 6) & 63);
    }
}

} // namespace

std::string EncodeText(std::uint8_t Mode, std::string_view Source) {
    std::string out;
    if (Mode == 0) {
        const std::size_t L = Source.size();
        out.reserve(1 + 4 * ((L + 2) / 3));
        out += static_cast<char>(((L + 63) % 64) + 33); // ((L - 1) mod 64) + 33, L = 0 gives 96
        std::string padded(Source);
        padded.append((3 - L % 3) % 3, '\0');
        ForEachGroup(padded, [&](unsigned g) { out += UUChar(g); });
        return out;
    }
    out.reserve(4 * ((Source.size() + 2) / 3));
    if (Mode == 1 || Mode == 2) {
        ForEachGroup(Source, [&](unsigned g) { out += Base64Table[g]; });
        while (out.size() % 4 != 0)
            out += '=';
    } else {
        ForEachGroup(Source, [&](unsigned g) { out += static_cast<char>(g); });
    }
    return out;
}

std::string ProxyCredentials(const TProxySetting& Proxy) {
    if (Proxy.User.empty())
        return {};
    return "Basic " + EncodeText(1, Proxy.User + ":" + Proxy.Password);
}

} // namespace zyn
