#pragma once
// The byte stream of one connection as the TCP client drives it: plain
// socket I/O or a TLS session over the same non-blocking socket. Neither
// ever waits: a call that cannot go on says which direction of the socket to
// wait for, and the TCP client waits with its own time limits, its Cancel
// and its progress accounting, the same for both. The socket itself (its
// lifetime, the waits, the send queue) stays with the TCP client.
#include <cstddef>
#include <cstdint>

namespace zyn {

class TTransport {
public:
    enum TStep : std::uint8_t {
        tsDone,      // the count given back moved (at least one byte)
        tsWantRead,  // nothing moved: wait until the socket is readable, then call again
        tsWantWrite, // nothing moved: wait until the socket is writable, then call again
        tsClosed     // the peer has ended the stream
    };

    virtual ~TTransport() = default;

    // Reads up to Size bytes, as many as are here without a wait. Raises the
    // class family's errors for a reset (EConnectionClosed) or any other
    // failure; a failed stream raises again on every later call.
    virtual TStep Read(char* Buffer, std::size_t Size, std::size_t& Got) = 0;
    // Writes up to Size bytes; after a wait it is called again with the same
    // bytes. MoreFollows: more bytes follow at once, so both may leave in few
    // packets. Raises as Read does.
    virtual TStep Write(const char* Data, std::size_t Size, bool MoreFollows,
                        std::size_t& Sent) = 0;
    // Whether an idle connection can no longer carry a request: the peer has
    // closed or reset it, or has sent bytes nobody asked for. Never waits.
    virtual bool Stale() = 0;
    // Ends this side of the stream (TLS says so to the peer); never waits.
    virtual void Close() = 0;

    // After tsClosed from Read: whether the stream ended without its own end
    // mark, so that a body delimited by the close may be cut short.
    virtual bool CutShort() const = 0;
    // Whether what the peer sent can still be read after a failed write or
    // a wait that ran out of time (a server that answers before it has taken
    // the whole request). Otherwise the connection is dropped at once.
    virtual bool ReadableAfterFailure() const = 0;
};

} // namespace zyn
