#pragma once
// A server on 127.0.0.1 that answers every request with the answer set
// last, byte for byte, on kept-alive connections (one thread each). The
// answer can be changed between requests.
#include <atomic>
#include <memory>
#include <string>

namespace zyn::bench {

class TLoopbackServer {
public:
    TLoopbackServer();
    ~TLoopbackServer();
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    int Port() const { return FPort; }
    // The whole answer, head and body; kept alive by the caller until the
    // next SetAnswer or the server's end.
    void SetAnswer(const std::string* Answer) { FAnswer.store(Answer); }

private:
    void AcceptLoop();
    void Serve(int Fd);
    int FListen = -1;
    int FPort = 0;
    std::atomic<const std::string*> FAnswer{nullptr};
    std::atomic<bool> FStop{false};
    struct TThreads;
    std::unique_ptr<TThreads> FThreads;
};

} // namespace zyn::bench
