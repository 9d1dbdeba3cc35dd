// Soak of the WebDAV client against live Apache (started through the test
// launcher, which cleans up after itself):
//
//   zyn-bench-soak EXCHANGES CYCLES
//
// Phase 1 runs EXCHANGES exchanges on one kept-alive connection (Apache set
// to allow any number of answers per connection): listings, downloads into
// a file, uploads from a file and plain GETs, in a fixed round, every
// answer checked. Phase 2 runs CYCLES rounds of Connect, one GET and
// Disconnect. For each phase it prints the open file descriptors, the
// resident and the peak resident memory at its start and its end, and
// fails (exit 1) when descriptors were left open, the connection of phase
// 1 was replaced, or the peak memory grew by more than a few MiB.
#include "platform/Streams.h"
#include "tests/support/DavServer.h"
#include "tests/support/TestKit.h"
#include "webdav/ZynResManager.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace zyn;

// Growth of the peak resident memory over a phase that counts as a leak.
constexpr std::uint64_t PeakGrowthLimitKiB = 8 * 1024;

struct TSample {
    int Descriptors = 0;
    std::string Socket; // "socket:[inode]" of the one open socket, if any
    std::uint64_t ResidentKiB = 0;
    std::uint64_t PeakKiB = 0;
};

std::uint64_t StatusKiB(const char* Key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(Key) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoull(line.substr(key.size()));
    return 0;
}

TSample Sample() {
    TSample s;
    DIR* d = ::opendir("/proc/self/fd");
    const int own = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == own)
            continue;
        ++s.Descriptors;
        char target[256];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind("socket:", 0) == 0)
            s.Socket = std::string(target, static_cast<std::size_t>(n));
    }
    ::closedir(d);
    s.ResidentKiB = StatusKiB("VmRSS");
    s.PeakKiB = StatusKiB("VmHWM");
    return s;
}

void Report(const char* Phase, const TSample& A, const TSample& B) {
    std::printf("soak %s: descriptors %d -> %d, resident %.1f -> %.1f MiB, peak %.1f -> %.1f MiB\n",
                Phase, A.Descriptors, B.Descriptors, A.ResidentKiB / 1024.0, B.ResidentKiB / 1024.0,
                A.PeakKiB / 1024.0, B.PeakKiB / 1024.0);
}

// Thrown, so that the launcher's destructor stops Apache on the way out.
[[noreturn]] void Fail(const std::string& What) {
    throw std::runtime_error(What);
}

void Expect(bool Ok, const std::string& What) {
    if (!Ok)
        Fail(What);
}

using test::ReadFile;

class TSoak {
public:
    TSoak(const std::string& Work, const test::DavServer& Server)
        : FWork(Work), FDownload(Work + "/down.bin"), FUpload(Work + "/soak-up.txt") {
        FDav.SetHost(Server.Host());
        FDav.SetPort(Server.Port());
        FDav.SetPath("/dav/");
        std::ofstream(FUpload, std::ios::binary) << std::string(3000, 'u');
        FServed = ReadFile(Server.DataDir() + "/soak.txt");
    }

    // One exchange of the fixed round; N numbers it.
    void Exchange(int N) {
        switch (N % 10) {
        case 0: {
            FDav.Refresh();
            Expect(FDav.FStatusCode == 207 && FDav.Count() >= 2, "listing of /dav/");
            break;
        }
        case 3: {
            Select("/dav/soak.txt");
            Expect(FDav.Download(FDownload), "download of /dav/soak.txt");
            Expect(ReadFile(FDownload) == FServed, "downloaded bytes");
            break;
        }
        case 6: {
            Select("/dav/soak.txt");
            Expect(FDav.Upload(FUpload), "upload of soak-up.txt");
            break;
        }
        default: {
            Get();
            break;
        }
        }
    }
    void Get() {
        FDav.PrepareRequest(dmGET, "/dav/soak.txt");
        FDav.Execute(FDav.FRequestBody, FDav.FResponseBody);
        Expect(FDav.FStatusCode == 200 && FDav.FResponseBody.DataString() == FServed,
               "GET of /dav/soak.txt");
    }

    TZynWebDav FDav;

private:
    // A file resource selected, as the window selects a row.
    void Select(const std::string& Path) {
        FDav.TCustomResourceManager::Refresh();
        TResourcePtr r = FDav.AddResource(Path);
        r->FPath = Path;
        r->FIsCollection = 0;
    }

    std::string FWork;
    std::string FDownload;
    std::string FUpload;
    std::string FServed;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zyn-bench-soak EXCHANGES CYCLES\n");
        return 2;
    }
    const int exchanges = std::atoi(argv[1]);
    const int cycles = std::atoi(argv[2]);
    try {
        char pattern[] = "/tmp/zyn-soak-XXXXXX";
        const std::string work = ::mkdtemp(pattern);
        fs::create_directories(work + "/seed");
        std::ofstream(work + "/seed/soak.txt", std::ios::binary) << std::string(4096, 's');
        std::ofstream(work + "/seed/other.txt", std::ios::binary) << "other";

        test::DavServerOptions options;
        options.Kind = test::ServerKind::Apache;
        options.SeedDir = work + "/seed";
        options.KeepAliveTimeout = 30;    // no idle close between two exchanges
        options.MaxKeepAliveRequests = 0; // no close after the 100th answer
        test::DavServer server(options);
        server.AdoptDataDir();

        TSoak soak(work, server);
        // Warm up, so that the start is measured with the buffers in place.
        for (int i = 0; i < 20; ++i)
            soak.Exchange(i);
        const TSample start = Sample();
        Expect(!start.Socket.empty(), "no connection after the first exchanges");
        for (int i = 20; i < 20 + exchanges; ++i)
            soak.Exchange(i);
        const TSample end = Sample();
        std::printf("soak: %d exchanges on one connection\n", exchanges);
        Report("exchanges", start, end);
        Expect(end.Socket == start.Socket, "the connection was replaced during the exchanges");
        Expect(end.Descriptors == start.Descriptors, "descriptors were left open by the exchanges");
        Expect(end.PeakKiB <= start.PeakKiB + PeakGrowthLimitKiB,
               "peak memory grew during the exchanges");

        soak.FDav.Disconnect();
        for (int i = 0; i < 5; ++i) {
            soak.FDav.Connect();
            soak.Get();
            soak.FDav.Disconnect();
        }
        const TSample before = Sample();
        for (int i = 0; i < cycles; ++i) {
            Expect(soak.FDav.Connect(), "Connect");
            soak.Get();
            Expect(soak.FDav.Disconnect(), "Disconnect");
        }
        const TSample after = Sample();
        std::printf("soak: %d Connect/Disconnect cycles, one GET each\n", cycles);
        Report("cycles", before, after);
        Expect(after.Descriptors == before.Descriptors, "descriptors were left open by the cycles");
        Expect(after.PeakKiB <= before.PeakKiB + PeakGrowthLimitKiB,
               "peak memory grew during the cycles");
        fs::remove_all(work);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak failed: %s\n", e.what());
        return 1;
    }
    std::printf("soak: descriptors and memory flat\n");
    return 0;
}
