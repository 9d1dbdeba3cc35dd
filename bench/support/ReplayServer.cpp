// A replay server: answers every request on 127.0.0.1 with the same saved raw
// answer, so that a listing client's own cost can be measured without the
// server setting the pace.
//
//   zyn-bench-replay ANSWER_FILE
//
// Prints "127.0.0.1 PORT" once it listens, then serves until SIGTERM or until
// its standard input closes. Keeps connections alive; one thread each.
#include "bench/support/LoopbackServer.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ANSWER_FILE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string answer{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        zyn::bench::TLoopbackServer server;
        server.SetAnswer(&answer);
        std::printf("127.0.0.1 %d\n", server.Port());
        std::fflush(stdout);
        // Serves until whoever started it closes our standard input.
        char c;
        while (read(0, &c, 1) > 0) {
        }
        _exit(0); // the connections' threads may still be sending
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
