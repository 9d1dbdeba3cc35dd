/*
 * Compresses a whole string in one call of zlib's deflate and raises when zlib cannot start or
 * finish.
 */
#include "tests/support/Compressed.h"

#include <stdexcept>

#include <zlib.h>

namespace zyn::test {

std::string Compress(std::string_view Data, int WindowBits) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("cannot start zlib's deflate");
    // deflateBound gives the worst case for this input and format, so one Z_FINISH call has room;
    // total_out later cuts the rest.
    std::string out(deflateBound(&z, static_cast<uLong>(Data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    z.avail_in = static_cast<uInt>(Data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("zlib's deflate did not finish");
    return out;
}

} // namespace zyn::test
