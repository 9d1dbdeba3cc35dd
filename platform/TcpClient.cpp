/*
 * Runs one TCP connection, plain, through a proxy or under TLS, as blocking calls that a timeout
 * or Cancel can end. Connect tries the resolved addresses in turn, wraps the socket in a plain
 * transport, opens a proxy tunnel when one is needed and then puts a TLS session in the
 * transport's place. Sending and receiving loop over transport steps that never wait; WaitFor does
 * the waiting, by way of PollOrCancel. Received bytes pass through FBuffer, where FBegin to FEnd
 * is the part not yet consumed, shared by the line and stream readers. Disconnect returns all of
 * this to the unconnected state and may be called repeatedly.
 */
#include "platform/TcpClient.h"

#include "platform/Authority.h"
#include "platform/Errors.h"
#include "platform/HostResolver.h"
#include "platform/HttpProxy.h"
#include "platform/SocketTransport.h"
#include "platform/TlsSession.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zyn {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until Deadline, at least 0; -1 (no limit) without one.
int RemainingMs(bool Limited, Clock::time_point Deadline) {
    if (!Limited)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
    // A passed deadline must give 0, not a negative number, which poll would take as no limit.
    // With 0 poll still looks once, so a socket that is ready by then counts as ready.
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The poll events a transport's step waits for.
short EventsOf(TTransport::TStep Step) {
    return Step == TTransport::tsWantWrite ? POLLOUT : POLLIN;
}

void SetNonBlocking(int Fd) {
    int flags = ::fcntl(Fd, F_GETFL, 0);
    if (flags >= 0)
        (void)::fcntl(Fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

TTcpClient::TTcpClient() : FBuffer(BlockSize) {
    // Without it Cancel still ends every wait within the data path's next
    // step, but not a wait for a silent peer.
    FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TTcpClient::~TTcpClient() {
    Disconnect();
    if (FWakeFd >= 0)
        ::close(FWakeFd);
}

// The flag is set before the descriptor is written. In the other order a woken wait could find no
// flag, drain the wake-up in ResetCancelSignal and go back to sleep.
void TTcpClient::Cancel() noexcept {
    FCancel.store(true, std::memory_order_release);
    if (FWakeFd >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(FWakeFd, &one, sizeof one);
    }
}

void TTcpClient::ResetCancel() noexcept {
    FCancel.store(false, std::memory_order_release);
    if (FWakeFd >= 0) {
        // One read takes the whole eventfd count, however many Cancel calls added to it, and the
        // non-blocking descriptor returns at once when there is nothing to take.
        std::uint64_t count = 0;
        (void)!::read(FWakeFd, &count, sizeof count);
    }
}

// Leaves the object disconnected but the cancel flag set, so later operations that check it are
// cancelled as well until ResetCancel is called.
void TTcpClient::FailCancelled() {
    if (FFd >= 0) {
        // The bytes still queued for the peer are thrown away with a reset
        // rather than sent after the user has said stop.
        const linger abort{1, 0};
        (void)::setsockopt(FFd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    Disconnect();
    throw ECancelled();
}

// Gives 0 when there is no connection, when the system cannot tell, or when the socket is neither
// IPv4 nor IPv6.
int TTcpClient::LocalPort() const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (FFd < 0 || ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
    return 0;
}

std::string TTcpClient::Where() const {
    // A plain connection through a proxy talks to the proxy; a tunnel, to the server.
    if (!ProxyHost.empty() && !Secure)
        return "proxy " + PlaceText(ProxyHost, ProxyPort);
    return PlaceText(Host, Port);
}

void TTcpClient::Connect() {
    Disconnect();
    if (Port < 0 || Port > 65535)
        throw ESocketError("Invalid port (" + Where() + ")");
    // C interfaces such as getaddrinfo end a name at its first NUL, so the name looked up would be
    // shorter than the one given.
    if (Host.find('\0') != std::string::npos)
        throw ESocketError("Invalid host name (" + Where() + ")");

    CheckCancel();
    // Through a proxy the connection goes to it, and its errors name it.
    const bool proxied = !ProxyHost.empty();
    // Not the same as Where(), which names the server once Secure is set: until the tunnel stands,
    // a failure here concerns the proxy even for a secure connection.
    const std::string where =
        proxied ? "proxy " + PlaceText(ProxyHost, ProxyPort) : PlaceText(Host, Port);
    const TAddrInfoList list =
        ResolveStreamHost(proxied ? ProxyHost : Host, std::to_string(proxied ? ProxyPort : Port),
                          where, FWakeFd, FCancel);

    const bool limited = ConnectTimeoutMs > 0;
    // Reported only if the list holds no address at all; otherwise the last failed address
    // overwrites it.
    int lastError = ECONNREFUSED;
    for (addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
        // Each address gets the whole limit: an unreachable IPv6 address
        // must not eat the time of the IPv4 one after it.
        const auto deadline = Clock::now() + std::chrono::milliseconds(ConnectTimeoutMs);
        int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            // A failure here may concern just this address family, so the next address is still
            // tried.
            lastError = errno;
            continue;
        }
        int err = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0)
            err = errno;
        // Both mean that the connection attempt goes on in the background. After EINTR connect
        // must not be called again; waiting for the socket to become writable gives the outcome in
        // either case.
        if (err == EINPROGRESS || err == EINTR) {
            try {
                // This fd is not in FFd yet, so a cancel raised during the wait does not close it
                // through Disconnect; the handler below has to.
                err = WaitConnected(fd, limited, deadline);
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
        if (err == 0) {
            int one = 1;
            // The head and a small body must not wait for the peer's delayed ACK.
            (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (SendBufferBytes > 0)
                (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &SendBufferBytes,
                                   sizeof SendBufferBytes);
            // From here on the descriptor belongs to StartPlain, which stores it in FFd or closes
            // it before throwing.
            StartPlain(fd);
            break;
        }
        ::close(fd);
        // Taken from err because the close just before may have changed errno.
        lastError = err;
    }
    // StartPlain alone sets FFd, so a negative value means that no address was reached. The error
    // thrown is that of the last address tried.
    if (FFd < 0) {
        if (lastError == ETIMEDOUT)
            throw ETimeoutError("Connect timed out (" + where + ")");
        throw ESocketError(std::string(std::strerror(lastError)) + " (" + where + ")");
    }
    if (proxied && Secure) {
        try {
            // The tunnel is negotiated over the plain transport, before StartTls, since the proxy
            // has to read the request. On failure the half-made connection is dropped so that it
            // cannot be mistaken for one to the server.
            OpenTunnel(*this, Host, Port, ProxyAuthorization);
        } catch (...) {
            Disconnect();
            throw;
        }
    }
    if (Secure)
        StartTls();
}

void TTcpClient::StartPlain(int Fd) {
    try {
        FTransport = std::make_unique<TSocketTransport>(Fd, Where());
    } catch (...) {
        ::close(Fd);
        throw;
    }
    // FTls is set only while FTransport is a TLS session; TlsFacts relies on this to tell the two
    // apart.
    FTls = nullptr;
    FFd = Fd;
}

void TTcpClient::StartTls() {
    try {
        // The context is kept across connections and rebuilt only when CaFile names another file.
        if (!FTlsContext || FTlsContext->CaFile() != CaFile)
            FTlsContext = std::make_unique<TTlsContext>(CaFile);
        auto session =
            std::make_unique<TTlsSession>(*FTlsContext, FFd, Host, Where(), TrustedFingerprints);
        // Each wait gets a fresh ReadTimeoutMs, so the limit applies to a silent peer and not to
        // the handshake as a whole.
        for (auto step = session->Handshake(); step != TTransport::tsDone;
             step = session->Handshake())
            WaitFor(EventsOf(step), "TLS handshake");
        // The plain pointer is taken before the move empties session. FTransport owns the object,
        // so FTls must be cleared whenever FTransport is reset. The plain transport replaced here
        // does not own the socket, which stays open.
        FTls = session.get();
        FTransport = std::move(session);
    } catch (...) {
        Disconnect();
        throw;
    }
}

// Takes ownership of Fd, which is closed by Disconnect or on failure. The socket must be connected
// already; neither a tunnel nor TLS is started on it.
void TTcpClient::AdoptSocket(int Fd) {
    Disconnect();
    SetNonBlocking(Fd);
    StartPlain(Fd);
}

void TTcpClient::Disconnect() {
    if (FTransport) {
        // Must come before the socket is closed, because a transport with an end mark of its own
        // still needs the descriptor to send it.
        FTransport->Close();
        FTransport.reset();
        FTls = nullptr;
    }
    FCutShort = false;
    FBodyHanded = FBodyTaken = 0;
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    // Bytes received but not consumed are discarded, so they cannot be read as the start of the
    // next connection's answer.
    FBegin = FEnd = 0;
    if (FBuffer.size() > BlockSize) {
        // Gives back what Fill added for a long line.
        FBuffer.resize(BlockSize);
        FBuffer.shrink_to_fit();
    }
}

bool TTcpClient::IsStale() {
    if (FFd < 0)
        return false;
    if (FBegin != FEnd)
        return true; // bytes beyond the last answer: the connection is out of step
    return FTransport->Stale();
}

// Every wait polls the wake-up descriptor beside the socket, so that Cancel
// ends it at once; a wake-up left from a forgotten Cancel is drained.
int TTcpClient::PollOrCancel(int Fd, short Events, bool Limited, Clock::time_point Deadline) {
    for (;;) {
        // Checked before every poll, so a Cancel made before the wait began is noticed even
        // without a wake-up descriptor.
        CheckCancel();
        pollfd p[2] = {{Fd, Events, 0}, {FWakeFd, POLLIN, 0}};
        const int r = ::poll(p, FWakeFd >= 0 ? 2 : 1, RemainingMs(Limited, Deadline));
        // The socket is looked at first. If a Cancel arrived at the same moment, its flag stays
        // set for the next CheckCancel.
        if (r > 0 && p[0].revents != 0)
            return 1; // ready, or an error the next call reports
        if (r > 0) {
            ResetCancelSignal();
            // Deadline is a fixed point in time, so a drained wake-up or an interrupted poll does
            // not lengthen the wait.
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // The result is 1 for ready, 0 for the time limit and a negated errno for a failed poll.
        return r < 0 ? -errno : 0;
    }
}

// The limit starts anew with each call: with ReadTimeoutMs at 5000, a peer that sends something
// every 4 seconds never times out. A timeout leaves the connection open, and the caller decides
// whether it can still be used; a failed poll closes it.
void TTcpClient::WaitFor(short Events, const char* What) {
    const bool limited = ReadTimeoutMs > 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ReadTimeoutMs);
    const int r = PollOrCancel(FFd, Events, limited, deadline);
    if (r > 0)
        return;
    if (r < 0) {
        const std::string where = Where();
        Disconnect();
        RaiseSocketError(-r, where);
    }
    throw ETimeoutError(std::string(What) + " timed out (" + Where() + ")");
}

int TTcpClient::WaitConnected(int Fd, bool Limited, Clock::time_point Deadline) {
    const int r = PollOrCancel(Fd, POLLOUT, Limited, Deadline);
    if (r < 0)
        return -r;
    if (r == 0)
        return ETIMEDOUT;
    // Writable only says that the attempt has ended. SO_ERROR tells how: 0 for connected,
    // otherwise the errno of the failure.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return errno;
    return err;
}

void TTcpClient::ResetCancelSignal() noexcept {
    // The wake-up must stay undrained here, since the flag is what counts and the wait is about to
    // end.
    if (FCancel.load(std::memory_order_acquire))
        return; // a Cancel: the loop's check raises it
    std::uint64_t count = 0;
    (void)!::read(FWakeFd, &count, sizeof count);
}

void TTcpClient::FailClosed() {
    std::string where = Where();
    Disconnect();
    throw EConnectionClosed("Connection closed by the server (" + where + ")");
}

void TTcpClient::DropUnlessReadable() {
    if (FTransport && !FTransport->ReadableAfterFailure())
        Disconnect();
}

// True for a closed or failed connection as well, because poll reports those too; the next read
// then tells which it is.
bool TTcpClient::HasInput() {
    if (FFd < 0)
        return false;
    if (FBegin != FEnd)
        return true;
    pollfd p{FFd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void TTcpClient::SendAll(const char* Data, std::size_t Count, bool MoreFollows, bool Body) {
    if (FFd < 0)
        throw ESocketError("Not connected (" + Where() + ")");
    TProgressMeter* meter = Body ? Meter : nullptr;
    try {
        while (Count > 0) {
            CheckCancel();
            // Stays 0 unless the step is tsDone, so after a wait CountTaken adds nothing to the
            // bytes handed over and only looks at the send queue again.
            std::size_t n = 0;
            const TTransport::TStep step = FTransport->Write(Data, Count, MoreFollows, n);
            if (step == TTransport::tsDone) {
                Data += n;
                Count -= n;
                BytesSent += static_cast<std::int64_t>(n);
            } else if (step == TTransport::tsClosed) {
                throw EConnectionClosed("Connection closed by the server (" + Where() + ")");
            } else {
                WaitFor(EventsOf(step), "Write");
            }
            // After a wait too: room came free, the peer took bytes.
            if (meter != nullptr)
                CountTaken(*meter, n);
        }
    } catch (...) {
        // A plain socket keeps what the peer sent before it stopped taking
        // bytes (an early answer) readable.
        DropUnlessReadable();
        throw;
    }
}

TTcpClient::TTlsFacts TTcpClient::TlsFacts() const {
    if (!FTls)
        return {};
    return {FTls->ProtocolVersion(), FTls->CipherName(), FTls->PeerCertificate()};
}

void TTcpClient::Write(std::string_view Text, bool MoreFollows) {
    SendAll(Text.data(), Text.size(), MoreFollows);
}

// Progress counts what the peer has acknowledged, not what the system has buffered. With 1000 body
// bytes handed over and 300 still queued, 700 count as taken; if 600 were reported before, 100 are
// added now. When the queue also holds the head and reaches 1200, the subtraction stops at 1000
// and nothing is added.
void TTcpClient::CountTaken(TProgressMeter& Counter, std::size_t Handed) {
    FBodyHanded += static_cast<std::int64_t>(Handed);
    // Bytes in the send queue are not yet acknowledged by the peer; the
    // request's head, sent first, may be among them.
    int queued = 0;
    std::int64_t taken = FBodyHanded;
#ifdef TIOCOUTQ
    if (::ioctl(FFd, TIOCOUTQ, &queued) == 0 && queued > 0)
        taken -= std::min<std::int64_t>(queued, FBodyHanded);
#endif
    // The count never goes back, so no byte is reported twice.
    if (taken > FBodyTaken) {
        Counter.AddSent(static_cast<std::size_t>(taken - FBodyTaken));
        FBodyTaken = taken;
    }
}

// Reports the rest of the body as taken without asking the send queue. Since both counters are
// then equal, a second call adds nothing; after Disconnect both are 0 and there is nothing to
// settle.
void TTcpClient::SettleSent() {
    if (Meter != nullptr && FBodyHanded > FBodyTaken)
        Meter->AddSent(static_cast<std::size_t>(FBodyHanded - FBodyTaken));
    FBodyTaken = FBodyHanded;
}

// Sends from the start of Stream whatever its position; a negative Count means the whole stream.
void TTcpClient::WriteStream(TStream& Stream, std::int64_t Count) {
    FBodyHanded = FBodyTaken = 0;
    if (Count < 0)
        Count = Stream.Size();
    Stream.SetPosition(0);
    // A Count beyond the stream's size must not take this path, which would read past the block.
    // It goes to the loop below, which sends what there is and then raises the error.
    if (const char* mem = Stream.Memory(); mem != nullptr && Count <= Stream.Size()) {
        // Memory streams go out straight from their buffer, without a copy.
        SendAll(mem, static_cast<std::size_t>(Count), false, true);
        Stream.SetPosition(Count);
        return;
    }
    std::vector<char> block(static_cast<std::size_t>(std::min<std::int64_t>(
        std::max<std::int64_t>(Count, 1), static_cast<std::int64_t>(BlockSize))));
    std::int64_t left = Count;
    while (left > 0) {
        std::size_t want = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
        // A short read is fine, since the loop asks again for the remainder; only 0 means that the
        // stream ended early. A file that shrank from 10 to 4 bytes after its size was announced
        // fails with "after 4 of 10 bytes".
        std::size_t got = Stream.Read(block.data(), want);
        if (got == 0)
            throw EFileError("The request body ended after " + std::to_string(Count - left) +
                             " of " + std::to_string(Count) + " bytes");
        left -= static_cast<std::int64_t>(got);
        SendAll(block.data(), got, left > 0, true);
    }
}

// Appends at least one byte to the buffer and returns true, or returns false when the peer has
// closed, in which case the connection is already disconnected. Unread bytes are kept on success
// but may move, so pointers into FBuffer do not survive a call.
bool TTcpClient::Fill() {
    if (FFd < 0)
        throw ESocketError("Not connected (" + Where() + ")");
    if (FBegin == FEnd) {
        // Nothing is unread, so the whole buffer becomes free without moving a byte.
        FBegin = FEnd = 0;
    } else if (FEnd == FBuffer.size()) {
        if (FBegin == 0) {
            FBuffer.resize(FBuffer.size() * 2); // a line longer than the buffer
        } else {
            // Sliding the unread bytes to the front frees FBegin bytes. Like the doubling above,
            // it ensures that Read is not offered a size of 0, which would look like a closed
            // connection.
            std::memmove(FBuffer.data(), FBuffer.data() + FBegin, FEnd - FBegin);
            FEnd -= FBegin;
            FBegin = 0;
        }
    }
    try {
        for (;;) {
            CheckCancel(); // also while bytes keep coming and no wait is needed
            std::size_t got = 0;
            const TTransport::TStep step =
                FTransport->Read(FBuffer.data() + FEnd, FBuffer.size() - FEnd, got);
            if (step == TTransport::tsDone) {
                FEnd += got;
                BytesReceived += static_cast<std::int64_t>(got);
                return true;
            }
            if (step == TTransport::tsClosed) {
                // Asked before Disconnect, which destroys the transport and clears FCutShort; the
                // answer is stored afterwards for ReadStreamUntilClose.
                const bool cutShort = FTransport->CutShort();
                Disconnect();
                FCutShort = cutShort;
                return false;
            }
            WaitFor(EventsOf(step), "Read");
        }
    } catch (const ETimeoutError&) {
        // After a mere timeout a plain connection stays open with its buffered bytes, so the
        // caller may read again. Any other failure ends the connection.
        DropUnlessReadable();
        throw;
    } catch (...) {
        Disconnect();
        throw;
    }
}

// Returns false for a line that is too long, with its first MaxLength bytes in Line and nothing
// consumed from the buffer. The line end, LF or CR LF, is consumed but not returned.
bool TTcpClient::ReadLn(std::string& Line, std::size_t MaxLength) {
    Line.clear();
    // Kept relative to FBegin, so it stays right when Fill moves the bytes, and a long line
    // arriving in pieces is not searched again from its start.
    std::size_t scanned = 0; // bytes after FBegin known to hold no LF
    for (;;) {
        const char* start = FBuffer.data() + FBegin;
        const std::size_t avail = FEnd - FBegin;
        const void* lf =
            avail > scanned ? std::memchr(start + scanned, '\n', avail - scanned) : nullptr;
        if (lf != nullptr) {
            std::size_t len = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
            std::size_t content = (len > 0 && start[len - 1] == '\r') ? len - 1 : len;
            if (content > MaxLength) {
                Line.assign(start, MaxLength);
                return false;
            }
            Line.assign(start, content);
            FBegin += len + 1;
            return true;
        }
        // Room for MaxLength bytes and a CR still waiting for its LF.
        if (avail > MaxLength && avail - MaxLength > 1) {
            // With a MaxLength of 10, 11 bytes without LF may still be 10 and a CR, but 12 cannot
            // fit. Giving up here also bounds how far an endless line can grow the buffer.
            Line.assign(start, MaxLength);
            return false;
        }
        scanned = avail;
        if (!Fill())
            FailClosed();
    }
}

std::string TTcpClient::ReadLn(std::size_t MaxLength) {
    std::string line;
    if (!ReadLn(line, MaxLength))
        throw EProtocolError("Line longer than " + std::to_string(MaxLength) + " bytes (" +
                             Where() + ")");
    return line;
}

// Takes exactly Count bytes and leaves the rest buffered: of 100 bytes there, a Count of 30
// consumes 30 and the next read starts at the other 70. Bytes that came in with the head are used
// before Fill is called.
void TTcpClient::ReadStream(TStream& Stream, std::int64_t Count) {
    while (Count > 0) {
        if (FBegin == FEnd && !Fill())
            FailClosed();
        std::size_t n = static_cast<std::size_t>(
            std::min<std::int64_t>(Count, static_cast<std::int64_t>(FEnd - FBegin)));
        Stream.Write(FBuffer.data() + FBegin, n);
        FBegin += n;
        Count -= static_cast<std::int64_t>(n);
        if (Meter != nullptr)
            Meter->AddReceived(n);
    }
}

// For a body whose only end is the close of the connection, so a close is success here, unless the
// transport reported that the stream was cut short. Even then the bytes received so far are
// already in Stream.
std::int64_t TTcpClient::ReadStreamUntilClose(TStream& Stream) {
    std::int64_t total = 0;
    for (;;) {
        if (FBegin == FEnd && !Fill()) {
            if (FCutShort)
                throw EConnectionClosed("Connection closed without TLS close_notify: the "
                                        "answer may be cut short (" +
                                        Where() + ")");
            return total;
        }
        std::size_t n = FEnd - FBegin;
        Stream.Write(FBuffer.data() + FBegin, n);
        FBegin += n;
        total += static_cast<std::int64_t>(n);
        if (Meter != nullptr)
            Meter->AddReceived(n);
    }
}

} // namespace zyn
