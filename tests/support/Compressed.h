#pragma once
// Bodies coded as a server codes them, for answers that carry
// Content-Encoding or Transfer-Encoding: deflate and gzip.
#include <string>
#include <string_view>

namespace zyn::test {

// Data compressed at the highest level; WindowBits 15 gives the zlib format,
// -15 raw deflate, 31 gzip (zlib's own numbering).
std::string Compress(std::string_view Data, int WindowBits);
inline std::string Deflate(std::string_view Data) {
    return Compress(Data, 15);
}
inline std::string Gzip(std::string_view Data) {
    return Compress(Data, 31);
}

} // namespace zyn::test
