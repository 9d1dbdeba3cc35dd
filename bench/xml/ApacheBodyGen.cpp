// Writes a generated Apache-shaped 207 body to standard output:
//   zyn-bench-xml-gen [ENTRIES]   (default 100000)
#include "bench/xml/ApacheBody.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const std::size_t entries = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const std::string body = zyn::benchxml::ApacheBody(entries);
    return std::fwrite(body.data(), 1, body.size(), stdout) == body.size() ? 0 : 1;
}
