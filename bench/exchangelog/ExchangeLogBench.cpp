// What an attached exchange log costs: a 10,000-entry listing (an Apache
// answer replayed from memory) and a big download (streamed by a server
// thread here) run alternately without and with a log, in one process on
// loopback; medians of the rounds.
//
//   zyn-bench-exchangelog [ENTRIES BYTES ROUNDS]   (default 10000 1 GiB 11)
//
// Prints "listing none MS", "listing log MS", "download none MS",
// "download log MS" with the client thread's processor time beside each,
// and the ratios (log / none) of both (goal for the wall times: <= 1.02).
#include "bench/support/ApacheListing.h"
#include "bench/support/LoopbackServer.h"
#include "webdav/ExchangeLog.h"
#include "webdav/ZynResManager.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Answers every GET on its connections with Bytes bytes of a fixed pattern.
class TBodyServer {
public:
    // The port is left zero so the kernel picks a free one, which getsockname reads back for
    // Port(). The thread starts last, once FListen and FPort hold their final values.
    explicit TBodyServer(std::uint64_t Bytes) : FBytes(Bytes) {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(FListen, 4) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::perror("body server");
            std::exit(1);
        }
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this] { Loop(); });
    }
    // The shutdown wakes a thread blocked in accept4, whose failure ends Loop, so it has to come
    // before the join. A thread still serving a connection returns only after the client closes
    // it; main therefore keeps its clients in an inner scope, where they die before the server.
    ~TBodyServer() {
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        ::close(FListen);
        FThread.join();
    }
    int Port() const { return FPort; }

private:
    // Serves one connection at a time, for as many requests as it carries; a second client waits
    // in the listen queue meanwhile.
    void Loop() {
        std::vector<char> block(1 << 20);
        // The cast keeps the low byte: i = 0, 1, 2 give the byte values 7, 138 and 13 (269 - 256).
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131 + 7);
        while (!FStop) {
            const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::string head;
            char buf[4096];
            for (;;) {
                // Bytes received beyond one request's blank line stay in head, so a following
                // request that is already there is answered without another recv.
                while (head.find("\r\n\r\n") == std::string::npos) {
                    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                    if (n <= 0)
                        break;
                    head.append(buf, static_cast<std::size_t>(n));
                }
                const std::size_t end = head.find("\r\n\r\n");
                // Still no blank line means that recv reported the end or an error: the connection
                // is finished and the next one is accepted.
                if (end == std::string::npos)
                    break;
                head.erase(0, end + 4);
                const std::string answer =
                    "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(FBytes) + "\r\n\r\n";
                // Without MSG_NOSIGNAL, a client that closes early would raise SIGPIPE and end the
                // benchmark; with it, send just returns an error.
                bool ok = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) > 0;
                for (std::uint64_t left = FBytes; ok && left > 0;) {
                    const std::size_t n =
                        static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
                    // The kernel may take less than n bytes, so left falls by what was really
                    // sent; a failed send leaves it unchanged and ends the loop through ok.
                    const ssize_t sent = ::send(fd, block.data(), n, MSG_NOSIGNAL);
                    ok = sent > 0;
                    left -= ok ? static_cast<std::uint64_t>(sent) : 0;
                }
                if (!ok)
                    break;
            }
            ::close(fd);
        }
    }
    std::uint64_t FBytes;
    int FListen = -1;
    int FPort = 0;
    // Written by the destructor's thread and read by Loop's, hence atomic.
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// Sorts its own copy, so the caller's figures keep their order. An even count gives the mean of
// the middle two: 4, 1, 3, 2 gives 2.5. V must not be empty.
double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    return V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2;
}

double Ms(TClock::time_point From) {
    return std::chrono::duration<double, std::milli>(TClock::now() - From).count();
}

// The processor time of the calling thread (the client's), in milliseconds:
// what the client itself spends, whatever else the machine runs meanwhile.
double CpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t entries = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
    const std::uint64_t bytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1ULL << 30;
    // At least one round, so that each list handed to Median holds a figure.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 11;
    // A memory-backed directory, where there is one, keeps disk speed out of the download times.
    // The process id in the name keeps parallel runs from sharing a file.
    const std::string shm = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::string target = shm + "/zyn-bench-exchangelog-" + std::to_string(::getpid());

    try {
        zyn::bench::TLoopbackServer listingServer;
        const std::string answer =
            zyn::bench::ApacheChunkedAnswer(zyn::bench::ApacheListingBody(entries, "/dav/"));
        listingServer.SetAnswer(&answer);
        TBodyServer bodyServer(bytes);

        std::vector<double> listNone, listLog, downNone, downLog;
        std::vector<double> listCpuNone, listCpuLog, downCpuNone, downCpuLog;
        // Each round: one client per kind, as the window has it, alternating
        // which goes first.
        for (int r = 0; r < rounds; ++r) {
            for (int k = 0; k < 2; ++k) {
                // Round 0 runs without the log and then with it, round 1 the other way round, so
                // neither kind always profits from going second.
                const bool withLog = (r + k) % 2 == 1;
                // Declared before dav and so destroyed after it: the client never outlives the log
                // it points to, even when an exception or an early return leaves the scope.
                zyn::TExchangeLog log;
                zyn::TZynWebDav dav;
                if (withLog)
                    dav.SetExchangeLog(&log);
                dav.SetHost("127.0.0.1");
                dav.SetPort(listingServer.Port());
                dav.SetPath("/dav/");
                // Listings: a few per round, each on a fresh connection.
                for (int i = 0; i < 3; ++i) {
                    const auto start = TClock::now();
                    const double cpu = CpuMs();
                    dav.Connect();
                    dav.Refresh();
                    (withLog ? listLog : listNone).push_back(Ms(start));
                    (withLog ? listCpuLog : listCpuNone).push_back(CpuMs() - cpu);
                    // One record more than the entries asked for, 10001 by default. The check
                    // stands outside the timed part and stops the run, so that an incomplete
                    // listing can't pass for a fast one.
                    if (dav.Count() != static_cast<int>(entries) + 1) {
                        std::fprintf(stderr, "listing gave %d entries\n", dav.Count());
                        return 1;
                    }
                }
                // From here on the client talks to the body server; the connection to the listing
                // server is dropped before the clock starts.
                dav.SetPort(bodyServer.Port());
                dav.Disconnect();
                // The listing has no such file, so its record is added by hand and then selected
                // as the last one. This has to follow the count checks above, which it would
                // upset.
                dav.AddResource("/big.bin")->FPath = "/big.bin";
                dav.SetItemIndex(dav.Count() - 1);
                const auto start = TClock::now();
                const double cpu = CpuMs();
                if (!dav.Download(target)) {
                    std::fprintf(stderr, "download answered %d\n", dav.FStatusCode);
                    return 1;
                }
                (withLog ? downLog : downNone).push_back(Ms(start));
                (withLog ? downCpuLog : downCpuNone).push_back(CpuMs() - cpu);
                // Compared after the times are taken, so it costs the figures nothing. The file is
                // then removed, and the next download starts without one.
                if (std::filesystem::file_size(target) != bytes) {
                    std::fprintf(stderr, "download is short\n");
                    return 1;
                }
                std::filesystem::remove(target);
                // Three listings and one download make four records. Any other number means that
                // the log did not see the exchanges whose cost is being measured.
                if (withLog && log.Count() != 4) {
                    std::fprintf(stderr, "the log holds %zu records\n", log.Count());
                    return 1;
                }
                dav.SetExchangeLog(nullptr);
            }
        }
        // Each round adds three listings and one download per kind, so the default 11 rounds give
        // medians over 33 and 11 figures.
        const double ln = Median(listNone), ll = Median(listLog);
        const double dn = Median(downNone), dl = Median(downLog);
        std::printf("== exchange log cost: listing of %zu entries (%zu bytes), download of %llu "
                    "bytes; %d rounds\n",
                    entries, answer.size(), static_cast<unsigned long long>(bytes), rounds);
        const double lcn = Median(listCpuNone), lcl = Median(listCpuLog);
        const double dcn = Median(downCpuNone), dcl = Median(downCpuLog);
        std::printf("listing none %.3f ms (client cpu %.3f ms)\n", ln, lcn);
        std::printf("listing log %.3f ms (client cpu %.3f ms)\n", ll, lcl);
        std::printf("download none %.3f ms (client cpu %.3f ms)\n", dn, dcn);
        std::printf("download log %.3f ms (client cpu %.3f ms)\n", dl, dcl);
        std::printf("== summary (goal: the two wall-time ratios <= 1.02)\n");
        // Above 1 the log costs time: 50.0 ms without and 50.5 ms with it print 1.010.
        std::printf("ratio listing log/none: %.3f\n", ll / ln);
        std::printf("ratio download log/none: %.3f\n", dl / dn);
        std::printf("ratio listing cpu log/none: %.3f\n", lcl / lcn);
        std::printf("ratio download cpu log/none: %.3f\n", dcl / dcn);
    } catch (const std::exception& e) {
        // Client and servers are already destroyed here; target is declared outside the try block
        // so that a partial download can still be removed. If no file was made yet, remove merely
        // returns false.
        std::fprintf(stderr, "exchange log benchmark failed: %s\n", e.what());
        std::filesystem::remove(target);
        return 1;
    }
    return 0;
}
