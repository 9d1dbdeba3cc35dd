/*
 * Turns non-blocking recv, send and poll calls on one socket into transport steps. Read and Write
 * report the bytes moved, name the readiness the caller must wait for, or say that the peer has
 * closed; they never wait themselves. Interrupted calls are repeated, and the remaining errors
 * leave through RaiseSocketError, which throws with the place named.
 */
#include "platform/SocketTransport.h"

#include "platform/Errors.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace zyn {

void RaiseSocketError(int Err, const std::string& Where) {
    if (Err == ECONNRESET)
        throw EConnectionClosed("Connection reset by the server (" + Where + ")");
    if (Err == EPIPE)
        throw EConnectionClosed("Connection closed by the server (" + Where + ")");
    throw ESocketError(std::string(std::strerror(Err)) + " (" + Where + ")");
}

TTransport::TStep TSocketTransport::Read(char* Buffer, std::size_t Size, std::size_t& Got) {
    Got = 0;
    for (;;) {
        const ssize_t n = ::recv(FFd, Buffer, Size, MSG_DONTWAIT);
        if (n > 0) {
            Got = static_cast<std::size_t>(n);
            return tsDone;
        }
        // A recv of 0 bytes is the peer's orderly end, but a Size of 0 gives the same result, so
        // callers must offer room for at least one byte.
        if (n == 0)
            return tsClosed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return tsWantRead;
        RaiseSocketError(errno, FWhere);
    }
}

TTransport::TStep TSocketTransport::Write(const char* Data, std::size_t Size, bool MoreFollows,
                                          std::size_t& Sent) {
    Sent = 0;
    // MSG_NOSIGNAL: a peer that has gone is an error here, never SIGPIPE.
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (MoreFollows ? MSG_MORE : 0);
    for (;;) {
        const ssize_t n = ::send(FFd, Data, Size, flags);
        if (n > 0) {
            // May be less than Size; the caller sends the rest.
            Sent = static_cast<std::size_t>(n);
            return tsDone;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return tsWantWrite;
        if (n == 0 || errno == EPIPE)
            return tsClosed;
        RaiseSocketError(errno, FWhere);
    }
}

// Suits only an idle connection, where readable bytes are unexpected. The zero timeout and
// MSG_PEEK mean that the check neither waits nor consumes anything.
bool TSocketTransport::Stale() {
    pollfd p{FFd, POLLIN, 0};
    const int r = ::poll(&p, 1, 0);
    if (r <= 0)
        return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
        return true;
    char c;
    const ssize_t n = ::recv(FFd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return false;
    // End of stream, a reset, or bytes that no request asked for.
    return true;
}

} // namespace zyn
