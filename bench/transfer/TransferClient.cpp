// One transfer with the client, the way the window runs it: Connect, list
// the collection, select, then Download or Upload.
//
//   zyn-bench-transfer download HOST PORT NAME LOCAL_FILE
//   zyn-bench-transfer upload HOST PORT LOCAL_FILE
//   zyn-bench-transfer make LOCAL_FILE BYTES      (writes a pattern file)
//   zyn-bench-transfer meter BYTES STEP           (the progress meter alone)
//
// With ZYN_BENCH_PROGRESS=1 in the environment the transfer runs with a
// progress callback set, one that stores the counts as the window's does.
//
// NAME is a file listed under /dav/; an upload selects a listed file (not
// the collection, which would add a Depth line) and sends LOCAL_FILE to
// /dav/ under its own name. Exits 0 only when the operation answered True.
#include "bench/support/PatternFile.h"
#include "platform/TcpClient.h"
#include "webdav/ZynResManager.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

void ListDav(zyn::TZynWebDav& Dav, const char* Host, const char* Port) {
    Dav.SetHost(Host);
    Dav.SetPort(std::atoi(Port));
    // ZYN_BENCH_CA names a CA file: the server then speaks TLS with a
    // certificate from that CA.
    if (const char* ca = std::getenv("ZYN_BENCH_CA"); ca != nullptr && *ca != '\0') {
        Dav.SetSecure(true);
        Dav.SetCaFile(ca);
    }
    // ZYN_BENCH_SNDBUF sets the socket's send buffer (0: the system's own),
    // to weigh the client's cap against the throughput it may cost.
    if (const char* sndbuf = std::getenv("ZYN_BENCH_SNDBUF"); sndbuf != nullptr && *sndbuf != '\0')
        Dav.Client().SendBufferBytes = std::atoi(sndbuf);
    Dav.SetPath("/dav/");
    Dav.Connect();
    Dav.Refresh();
}

// Selects the listed resource named Name, or (Name empty) the first file.
bool Select(zyn::TZynWebDav& Dav, const std::string& Name) {
    for (const auto& entry : Dav.Resources()) {
        const zyn::TResource& res = *entry.Object;
        if (Name.empty() ? !zyn::IsDirectory(res) : res.FName == Name) {
            Dav.SetItemIndex(res.FListIndex);
            return true;
        }
    }
    return false;
}

std::atomic<std::int64_t> GDone{0};

void HookProgress(zyn::TZynWebDav& Dav) {
    const char* on = std::getenv("ZYN_BENCH_PROGRESS");
    if (on == nullptr || std::strcmp(on, "1") != 0)
        return;
    Dav.FOnProgress = [](zyn::TZynWebDav&, const zyn::TTransferProgress& P) {
        GDone.store(P.Sent + P.Received, std::memory_order_relaxed);
    };
}

// The meter's own cost on BYTES counted in STEP-byte reads, with a
// callback set: what the progress reporting adds to a transfer that size.
int MeterCost(std::int64_t Bytes, std::int64_t Step) {
    std::int64_t reports = 0;
    zyn::TProgressMeter meter([&](const zyn::TTransferProgress& P) {
        ++reports;
        GDone.store(P.Received, std::memory_order_relaxed);
    });
    const auto start = std::chrono::steady_clock::now();
    meter.Begin(0);
    for (std::int64_t done = 0; done < Bytes; done += Step)
        meter.AddReceived(static_cast<std::size_t>(Step));
    meter.Finish();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("meter: %lld bytes in %lld-byte steps: %.3f ms, %lld reports\n",
                static_cast<long long>(Bytes), static_cast<long long>(Step), ms,
                static_cast<long long>(reports));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "make" && argc == 4) {
            zyn::bench::WritePatternFile(argv[2], std::strtoull(argv[3], nullptr, 10));
            return 0;
        }
        if (mode == "meter" && argc == 4)
            return MeterCost(std::strtoll(argv[2], nullptr, 10),
                             std::strtoll(argv[3], nullptr, 10));
        if (mode == "download" && argc == 6) {
            zyn::TZynWebDav dav;
            HookProgress(dav);
            ListDav(dav, argv[2], argv[3]);
            if (!Select(dav, argv[4])) {
                std::fprintf(stderr, "%s is not listed under /dav/\n", argv[4]);
                return 1;
            }
            if (!dav.Download(argv[5])) {
                std::fprintf(stderr, "download answered %d\n", dav.FStatusCode);
                return 1;
            }
            return 0;
        }
        if (mode == "upload" && argc == 5) {
            zyn::TZynWebDav dav;
            HookProgress(dav);
            ListDav(dav, argv[2], argv[3]);
            if (!Select(dav, "")) {
                std::fprintf(stderr, "no file listed under /dav/ to select\n");
                return 1;
            }
            if (!dav.Upload(argv[4])) {
                std::fprintf(stderr, "upload answered %d\n", dav.FStatusCode);
                return 1;
            }
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s failed: %s\n", mode.c_str(), e.what());
        return 1;
    }
    std::fprintf(
        stderr,
        "usage: %s download HOST PORT NAME FILE | upload HOST PORT FILE | make FILE BYTES\n",
        argv[0]);
    return 2;
}
