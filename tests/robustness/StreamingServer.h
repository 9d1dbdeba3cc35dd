#pragma once
// A loopback server for answers too big or too long to hold in memory: the
// first request it receives is answered with bytes that a generator makes
// while they are sent; every later request, on any connection, gets a small
// complete answer ("ok"), so a test can show that the client goes on.
//
//   TStreamingServer server([n = 0](std::string& Out) mutable {
//       Out = "...";            // the next piece of the answer
//       return ++n < 1000;      // false: this was the last piece
//   }, enClose);
//
// After the last piece the server closes the connection (enClose) or keeps
// it open and silent (enHang). The destructor stops within a bounded time.
#include "tests/support/ScriptedServer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace zyn::test {

class TStreamingServer {
public:
    using TGenerator = std::function<bool(std::string& Out)>;

    TStreamingServer(TGenerator Generator, TAnswerEnd End);
    ~TStreamingServer();
    TStreamingServer(const TStreamingServer&) = delete;
    TStreamingServer& operator=(const TStreamingServer&) = delete;

    std::uint16_t Port() const { return FPort; }
    // Bytes of the generated answer handed to the system so far.
    std::uint64_t Sent() const { return FSent; }
    // Whether the generator was run to its end.
    bool Finished() const { return FFinished; }

private:
    void Run();
    void Serve(int Fd);
    bool SendAll(int Fd, const std::string& Bytes);
    bool ReadRequest(int Fd, std::string& Pending);

    TGenerator FGenerator;
    TAnswerEnd FEnd;
    int FListenFd = -1;
    std::uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<std::uint64_t> FSent{0};
    std::atomic<bool> FFinished{false};
    bool FStreamed = false; // the first request has been answered
    std::thread FThread;
};

} // namespace zyn::test
