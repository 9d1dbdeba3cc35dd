// Writes a saved raw Apache answer to a depth-1 listing of N files, for the
// replay server:  zyn-bench-listing-gen N FILE [COLLECTION]
// or, with --tiny, N responses that hold only a short href each:
//                 zyn-bench-listing-gen --tiny N FILE
// Also writes FILE.body (the XML alone) for size figures and parser checks.
#include "bench/support/ApacheListing.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* program = argv[0];
    const bool tiny = argc > 1 && std::string(argv[1]) == "--tiny";
    if (tiny) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--tiny] FILES OUTPUT [COLLECTION]\n", program);
        return 2;
    }
    const std::size_t files = std::strtoull(argv[1], nullptr, 10);
    const std::string collection = argc > 3 ? argv[3] : "/dav/";
    const std::string body = tiny ? zyn::bench::TinyListingBody(files)
                                  : zyn::bench::ApacheListingBody(files, collection);
    const std::string answer = zyn::bench::ApacheChunkedAnswer(body);
    std::ofstream(argv[2], std::ios::binary).write(answer.data(), static_cast<long>(answer.size()));
    std::ofstream(std::string(argv[2]) + ".body", std::ios::binary)
        .write(body.data(), static_cast<long>(body.size()));
    std::printf("%zu %zu\n", body.size(), answer.size());
    return 0;
}
