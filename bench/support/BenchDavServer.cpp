// Starts Apache mod_dav through the test launcher with a prepared /dav/:
//
//   zyn-bench-davserver [--tls CAFILE] [--files N] [--file NAME BYTES]...
//
// --files N creates N files named like the generated listings, each sparse
// with a length of five digits, so that every entry of a listing is about as
// long as in the replayed answers. --file writes a file of BYTES
// pseudo-random bytes (see PatternFile.h). --tls serves over TLS (mod_ssl)
// with a certificate for 127.0.0.1 from a CA made for the run, whose
// certificate it copies to CAFILE for the clients. Prints "127.0.0.1 PORT DATADIR"
// once the server answers, and runs until SIGTERM or until its standard
// input closes; then the launcher stops Apache and removes its folders.
#include "bench/support/ApacheListing.h"
#include "bench/support/PatternFile.h"
#include "tests/support/DavServer.h"
#include "tests/support/TestCertificates.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

namespace {

void CreateListingFiles(const std::string& Dir, std::size_t Count) {
    for (std::size_t i = 1; i <= Count; ++i) {
        const std::string name = Dir + "/" + zyn::bench::ListingFileName(i);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(10000 + (i * 7919) % 90000)) != 0) {
            std::perror(name.c_str());
            std::exit(1);
        }
        close(fd);
    }
}

void OnTerm(int) {}

} // namespace

int main(int argc, char** argv) {
    try {
        zyn::test::DavServerOptions options;
        options.KeepAliveTimeout = 5;
        int first = 1;
        if (argc > 2 && std::strcmp(argv[1], "--tls") == 0) {
            options.Tls = true;
            std::filesystem::copy_file(zyn::test::TestCertificates().CaFile, argv[2],
                                       std::filesystem::copy_options::overwrite_existing);
            first = 3;
        }
        // Answers one kept-alive connection carries before Apache closes it
        // (0: any number), for benchmarks that run on one connection.
        if (const char* most = std::getenv("ZYN_BENCH_MAX_KEEPALIVE"); most != nullptr)
            options.MaxKeepAliveRequests = std::atoi(most);
        zyn::test::DavServer server(options);
        for (int i = first; i < argc; ++i) {
            if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
                CreateListingFiles(server.DataDir(), std::strtoull(argv[++i], nullptr, 10));
            } else if (std::strcmp(argv[i], "--file") == 0 && i + 2 < argc) {
                zyn::bench::WritePatternFile(server.DataDir() + "/" + argv[i + 1],
                                             std::strtoull(argv[i + 2], nullptr, 10));
                i += 2;
            } else {
                std::fprintf(stderr,
                             "usage: %s [--tls CAFILE] [--files N] [--file NAME BYTES]...\n",
                             argv[0]);
                return 2;
            }
        }
        server.AdoptDataDir();
        std::printf("%s %d %s\n", server.Host().c_str(), server.Port(), server.DataDir().c_str());
        std::fflush(stdout);

        // SIGTERM interrupts the wait below, so the launcher still cleans up.
        struct sigaction action {};
        action.sa_handler = OnTerm;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        char c;
        while (read(0, &c, 1) > 0) {
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "server failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
