/*
 * Fills a file with a repeatable pseudo-random stream, generated in 1 MiB blocks and written until
 * the requested size is reached; a failed open or write ends the process.
 */
#include "bench/support/PatternFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zyn::bench {

void WritePatternFile(const std::string& FileName, std::uint64_t Bytes) {
    int fd = open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(FileName.c_str());
        std::exit(1);
    }
    std::vector<std::uint64_t> block(1 << 17); // 1 MiB
    // The fixed start value gives the same bytes on every run; it must not be zero, since xorshift
    // never leaves zero.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    while (Bytes > 0) {
        for (auto& word : block) { // xorshift64
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        // The last block may be cut short: 1572864 bytes go out as 1048576 and then 524288.
        const std::size_t want =
            Bytes < block.size() * 8 ? static_cast<std::size_t>(Bytes) : block.size() * 8;
        const char* data = reinterpret_cast<const char*>(block.data());
        std::size_t done = 0;
        while (done < want) {
            ssize_t n = write(fd, data + done, want - done);
            if (n <= 0) {
                std::perror(FileName.c_str());
                std::exit(1);
            }
            done += static_cast<std::size_t>(n);
        }
        Bytes -= want;
    }
    close(fd);
}

} // namespace zyn::bench
