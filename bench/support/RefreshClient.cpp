// Lists a collection the way the window does (SetHost, SetPort, SetPath,
// Connect, Refresh) and prints what came back:
//
//   zyn-bench-refresh [--lean] [--drop-body] HOST PORT PATH [ROUNDS]
//
// --lean lists without keeping the tree (SetKeepListingTree(false)),
// --drop-body without keeping the body (SetKeepListingBody(false)).
//
// prints "entries E status S body B rss R peak P ms T" for the last round,
// R and P the resident memory of the process at the end and at its peak
// (KiB), T the median time of Connect and Refresh inside the process. Several rounds in
// one process also show the cost of dropping the previous listing, which
// every Refresh pays.
#include "webdav/ZynResManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A "Vm...:" figure of /proc/self/status in KiB, -1 when not known.
long StatusKiB(const std::string& Key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == Key) {
            long kib = -1;
            status >> kib;
            return kib;
        }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    bool lean = false, dropBody = false;
    while (argc > 1 && argv[1][0] == '-' && argv[1][1] == '-') {
        const std::string flag = argv[1];
        if (flag == "--lean") {
            lean = true;
        } else if (flag == "--drop-body") {
            dropBody = true;
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[1]);
            return 2;
        }
        ++argv;
        --argc;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s [--lean] [--drop-body] HOST PORT PATH [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
    try {
        zyn::TZynWebDav dav;
        dav.SetKeepListingTree(!lean);
        dav.SetKeepListingBody(!dropBody);
        dav.SetHost(argv[1]);
        dav.SetPort(std::atoi(argv[2]));
        // ZYN_BENCH_CA names a CA file: the server then speaks TLS with a
        // certificate from that CA.
        if (const char* ca = std::getenv("ZYN_BENCH_CA"); ca != nullptr && *ca != '\0') {
            dav.SetSecure(true);
            dav.SetCaFile(ca);
        }
        // ZYN_BENCH_USER and ZYN_BENCH_PASSWORD: credentials (Basic, or
        // Digest when the server asks for it).
        if (const char* user = std::getenv("ZYN_BENCH_USER"); user != nullptr) {
            dav.SetUser(user);
            const char* password = std::getenv("ZYN_BENCH_PASSWORD");
            dav.SetPassword(password != nullptr ? password : "");
        }
        dav.SetPath(argv[3]);
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i) {
            auto start = std::chrono::steady_clock::now();
            dav.Connect();
            dav.Refresh();
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        std::sort(times.begin(), times.end());
        std::printf("entries %d status %d body %lld rss %ld peak %ld ms %.3f\n", dav.Count(),
                    dav.FStatusCode, static_cast<long long>(dav.FResponseBody.Size()),
                    StatusKiB("VmRSS:"), StatusKiB("VmHWM:"), times[times.size() / 2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "refresh failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
