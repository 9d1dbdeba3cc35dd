// Writes a saved raw Apache answer to a depth-1 listing of N files, for the
// replay server:  zyn-bench-listing-gen N FILE [COLLECTION]
// Also writes FILE.body (the XML alone) for size figures and parser checks.
#include "bench/listing/ApacheListing.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILES OUTPUT [COLLECTION]\n", argv[0]);
        return 2;
    }
    const std::size_t files = std::strtoull(argv[1], nullptr, 10);
    const std::string collection = argc > 3 ? argv[3] : "/dav/";
    const std::string body = zyn::bench::ApacheListingBody(files, collection);
    const std::string answer = zyn::bench::ApacheChunkedAnswer(body);
    std::ofstream(argv[2], std::ios::binary).write(answer.data(), static_cast<long>(answer.size()));
    std::ofstream(std::string(argv[2]) + ".body", std::ios::binary)
        .write(body.data(), static_cast<long>(body.size()));
    std::printf("%zu %zu\n", body.size(), answer.size());
    return 0;
}
