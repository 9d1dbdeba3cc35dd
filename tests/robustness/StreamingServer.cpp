/*
 * A single thread accepts one connection, serves it to its end and only then takes the next, so
 * further clients wait in the listen backlog. Each wait is a short poll on a non-blocking socket,
 * after which FStop is looked at again. Requests are cut from a buffer kept per connection;
 * FStreamed, touched by that thread alone, decides between the generator and OkAnswer, while the
 * values a test reads meanwhile are atomic.
 */
#include "StreamingServer.h"

#include "tests/support/CannedAnswers.h"
#include "tests/support/TestKit.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zyn::test {

namespace {

// Every wait is cut into slices this long so that a stop is noticed soon.
constexpr int SliceMs = 20;

// The Content-Length of a request head, 0 without one.
std::size_t RequestBodySize(const std::string& Head) {
    for (std::size_t p = 0; p < Head.size();) {
        std::size_t end = Head.find("\r\n", p);
        if (end == std::string::npos)
            break;
        const std::string line = Head.substr(p, end - p);
        if (line.size() > 15 && strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
            return std::stoul(line.substr(15));
        p = end + 2;
    }
    return 0;
}

} // namespace

TStreamingServer::TStreamingServer(TGenerator Generator, TAnswerEnd End)
    : FGenerator(std::move(Generator)), FEnd(End) {
    const TLoopbackListener Listener = ListenOnLoopback(16, /*NonBlocking=*/true);
    FListenFd = Listener.Fd;
    FPort = Listener.Port;
    // Started last, since Run uses the listening socket at once.
    FThread = std::thread([this] { Run(); });
}

TStreamingServer::~TStreamingServer() {
    // The thread must have ended before the socket is closed, or it could poll a descriptor number
    // already reused.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    ::close(FListenFd);
}

void TStreamingServer::Run() {
    while (!FStop) {
        pollfd p{FListenFd, POLLIN, 0};
        if (::poll(&p, 1, SliceMs) <= 0)
            continue;
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        Serve(fd);
        ::close(fd);
    }
}

bool TStreamingServer::ReadRequest(int Fd, std::string& Pending) {
    for (;;) {
        const std::size_t head = Pending.find("\r\n\r\n");
        if (head != std::string::npos) {
            // The head is passed with the line end of its last field, which RequestBodySize needs
            // to see that line. With head at 100 and a Content-Length of 5 the request takes 109
            // bytes.
            const std::size_t total = head + 4 + RequestBodySize(Pending.substr(0, head + 2));
            if (Pending.size() >= total) {
                // Bytes after this request stay for the next call.
                Pending.erase(0, total);
                return true;
            }
        }
        if (FStop)
            return false;
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, SliceMs) <= 0)
            continue;
        char buf[16384];
        const ssize_t n = ::recv(Fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        Pending.append(buf, static_cast<std::size_t>(n));
    }
}

bool TStreamingServer::SendAll(int Fd, const std::string& Bytes) {
    std::size_t done = 0;
    while (done < Bytes.size()) {
        if (FStop)
            return false;
        // MSG_NOSIGNAL turns a vanished client into an error return; SIGPIPE would end the test
        // process.
        const ssize_t n =
            ::send(Fd, Bytes.data() + done, Bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{Fd, POLLOUT, 0};
            ::poll(&p, 1, SliceMs);
            continue;
        }
        return false; // the client has gone
    }
    return true;
}

void TStreamingServer::Serve(int Fd) {
    std::string pending;
    while (ReadRequest(Fd, pending)) {
        if (FStreamed) {
            if (!SendAll(Fd, OkAnswer))
                return;
            continue;
        }
        // Set before sending, so a client that breaks off midway gets OkAnswer on its next
        // connection.
        FStreamed = true;
        std::string piece;
        for (bool more = true; more;) {
            piece.clear();
            more = FGenerator(piece);
            // Sent even when the generator returned false, as that call still delivers the last
            // piece.
            if (!SendAll(Fd, piece))
                return;
            // A piece counts only once it has gone out whole.
            FSent += piece.size();
        }
        FFinished = true;
        if (FEnd != enHang)
            return; // closed by the caller
        // Silent from now on; wait for the client to give up.
        char buf[4096];
        while (!FStop) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, SliceMs) > 0 && ::recv(Fd, buf, sizeof buf, 0) <= 0)
                return;
        }
        return;
    }
}

} // namespace zyn::test
