/*
 * Replays one preset answer to each request that arrives on a loopback TCP port. The constructor
 * binds the port and starts an accept thread, which gives each connection a thread of its own
 * running Serve. Serve finds the end of a request from its blank line and Content-Length, discards
 * it and sends what FAnswer points to at that moment. FAnswer and FStop are atomic because the
 * owner sets them while those threads read them; the destructor raises FStop, then joins them.
 */
#include "bench/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <strings.h>
#include <thread>
#include <vector>

namespace zyn::bench {

struct TLoopbackServer::TThreads {
    std::thread Accept;
    std::mutex Lock;
    std::vector<std::thread> Connections;
};

namespace {

// The value of the request head's Content-Length header, 0 when absent.
std::size_t RequestBodyLength(const std::string& Head) {
    std::size_t pos = 0;
    // A name is compared only right after a CRLF, so the request line is passed over and text
    // inside a value cannot match.
    while ((pos = Head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        if (strncasecmp(Head.c_str() + pos, "content-length:", 15) == 0)
            return std::strtoull(Head.c_str() + pos + 15, nullptr, 10);
    }
    return 0;
}

// send may take only part of the data, hence the loop; MSG_NOSIGNAL makes a closed peer an error
// return instead of a SIGPIPE that would end the process.
bool SendAll(int Fd, const char* Data, std::size_t Size) {
    while (Size > 0) {
        const ssize_t n = send(Fd, Data, Size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        Data += n;
        Size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

TLoopbackServer::TLoopbackServer() : FThreads(std::make_unique<TThreads>()) {
    FListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // sin_port is still 0, so the system picks a free port, and getsockname reads back which one.
    if (FListen < 0 || bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(FListen, 16) != 0 ||
        getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    FPort = ntohs(addr.sin_port);
    FThreads->Accept = std::thread([this] { AcceptLoop(); });
}

TLoopbackServer::~TLoopbackServer() {
    FStop = true;
    shutdown(FListen, SHUT_RDWR);
    // Joined before the loop below, so Connections can no longer grow while it is walked without
    // Lock.
    FThreads->Accept.join();
    close(FListen);
    for (std::thread& t : FThreads->Connections)
        t.join();
}

void TLoopbackServer::AcceptLoop() {
    while (!FStop) {
        pollfd p{FListen, POLLIN, 0};
        // The timeout lets the loop look at FStop again at least every 200 ms or so when no client
        // comes.
        if (poll(&p, 1, 200) <= 0)
            continue;
        const int fd = accept(FListen, nullptr, nullptr);
        if (fd < 0)
            continue;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> lock(FThreads->Lock);
        FThreads->Connections.emplace_back([this, fd] { Serve(fd); });
    }
}

void TLoopbackServer::Serve(int Fd) {
    std::string pending;
    char buffer[65536];
    while (!FStop) {
        std::size_t headEnd;
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            pollfd p{Fd, POLLIN, 0};
            const int ready = poll(&p, 1, 200);
            if (FStop || ready < 0) {
                close(Fd);
                return;
            }
            if (ready == 0)
                continue;
            const ssize_t n = recv(Fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                close(Fd);
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        // With headEnd 100 and a Content-Length of 20, need is 124: the head, the 4 bytes of the
        // blank line and the body.
        const std::size_t need = headEnd + 4 + RequestBodyLength(pending.substr(0, headEnd + 2));
        while (pending.size() < need) {
            const ssize_t n = recv(Fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                close(Fd);
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        // Bytes beyond need already belong to the next request and stay in pending.
        pending.erase(0, need);
        const std::string* answer = FAnswer.load();
        if (!answer || !SendAll(Fd, answer->data(), answer->size())) {
            close(Fd); // the client dropped the connection (an answer it refused)
            return;
        }
    }
    close(Fd);
}

} // namespace zyn::bench
