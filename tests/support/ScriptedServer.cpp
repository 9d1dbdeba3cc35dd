/*
 * Plays a fixed list of answers to HTTP clients over loopback, plain or TLS, and records what they
 * send. One acceptor thread polls the listening socket and starts a Serve thread for each
 * connection; those threads draw answers from one shared script, in the order their requests
 * complete. FMutex guards the script, the records and the stop flag, and FChanged wakes the
 * waiting test after a change. Waits are cut into short slices because the destructor only sets
 * the flag and then joins the threads.
 */
#include "tests/support/ScriptedServer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace zyn::test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Every wait is cut into slices this long so that a stop is noticed soon.
constexpr milliseconds Slice{20};

// Returns the value of the first Content-Length line, matching the name without regard to case, or
// 0 when there is none, so such a request counts as having no body. Non-digits are skipped:
// "Content-Length: 12" gives 1, then 1 * 10 + 2 = 12.
std::size_t ContentLengthOf(std::string_view Head) {
    std::size_t pos = 0;
    while (pos < Head.size()) {
        std::size_t end = Head.find("\r\n", pos);
        if (end == std::string_view::npos)
            end = Head.size();
        std::string_view line = Head.substr(pos, end - pos);
        constexpr std::string_view name = "content-length:";
        if (line.size() >= name.size()) {
            bool same = true;
            for (std::size_t i = 0; i < name.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(line[i])) == name[i];
            if (same) {
                std::size_t n = 0;
                for (char c : line.substr(name.size()))
                    if (c >= '0' && c <= '9')
                        n = n * 10 + static_cast<std::size_t>(c - '0');
                return n;
            }
        }
        pos = end + 2;
    }
    return 0;
}

} // namespace

// The server side of TLS: one context with the certificate and key.
struct TScriptedServer::TTlsContext {
    SSL_CTX* Ctx = nullptr;
    ~TTlsContext() { SSL_CTX_free(Ctx); }
};

// Shared by the worker, the acceptor and the test's queries. FMutex guards Received and Open; Done
// is atomic because the worker sets it without the lock. Open turns false when the server ends its
// side, Done only when the worker has nothing left to do but return.
struct TScriptedServer::TConnection {
    int Fd = -1;
    std::string Received;
    bool Open = true;
    std::atomic<bool> Done{false};
};

TScriptedServer::TScriptedServer(std::vector<TScriptedAnswer> Script) : FScript(std::move(Script)) {
    Listen();
}

TScriptedServer::TScriptedServer(std::vector<TScriptedAnswer> Script, const TScriptedTls& Tls)
    : FScript(std::move(Script)) {
    // The context must be complete before Listen(), which starts the thread whose workers read
    // FTls.
    FTls = std::make_shared<TTlsContext>();
    FTls->Ctx = SSL_CTX_new(TLS_server_method());
    if (FTls->Ctx == nullptr ||
        SSL_CTX_use_certificate_chain_file(FTls->Ctx, Tls.CertFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(FTls->Ctx, Tls.KeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("scripted server: cannot load " + Tls.CertFile);
    SSL_CTX_set_num_tickets(FTls->Ctx, static_cast<std::size_t>(Tls.SessionTickets));
    // 0 leaves the highest version to the library.
    if (Tls.MaxVersion != 0)
        SSL_CTX_set_max_proto_version(FTls->Ctx, Tls.MaxVersion);
    // Partial writes let SSL_write_ex report progress after part of the data, which sendAll uses
    // to advance; the second flag allows a retry from a buffer at another address.
    SSL_CTX_set_mode(FTls->Ctx,
                     SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    Listen();
}

// Binds to a port the system picks and starts the acceptor as the last step, once the descriptor
// and the port are set. Clients can connect from listen() on, as the kernel queues them until the
// acceptor takes them.
void TScriptedServer::Listen() {
    FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (FListenFd < 0)
        throw std::runtime_error("scripted server: socket failed");
    int one = 1;
    ::setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(FListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(FListenFd, 64) != 0) {
        ::close(FListenFd);
        throw std::runtime_error("scripted server: bind/listen failed");
    }
    // Only after bind does the socket have its real port, and getsockname writes it back into
    // addr.
    socklen_t len = sizeof addr;
    ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    FAcceptor = std::thread([this] { AcceptLoop(); });
}

// The acceptor is joined first because it alone adds workers; the listening socket closes last,
// when no thread polls it any more.
TScriptedServer::~TScriptedServer() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    FChanged.notify_all();
    if (FAcceptor.joinable())
        FAcceptor.join();
    // No lock: the acceptor has ended, so nobody else touches FWorkers now.
    for (auto& w : FWorkers)
        if (w.Thread.joinable())
            w.Thread.join();
    ::close(FListenFd);
}

void TScriptedServer::Add(TScriptedAnswer A) {
    std::lock_guard<std::mutex> lock(FMutex);
    FScript.push_back(std::move(A));
}

// One entry per accepted connection, in the order of acceptance, holding all its bytes (decrypted
// under TLS), including those that never formed a whole request. A connection that sent nothing
// gives an empty string.
std::vector<std::string> TScriptedServer::Received() const {
    std::lock_guard<std::mutex> lock(FMutex);
    std::vector<std::string> out;
    for (const auto& c : FConnections)
        out.push_back(c->Received);
    return out;
}

std::vector<std::string> TScriptedServer::Requests() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FRequests;
}

std::vector<std::string> TScriptedServer::ServerNames() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FServerNames;
}

int TScriptedServer::Connections() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return static_cast<int>(FConnections.size());
}

// Counts whole requests over all connections since the start, not since this call. False means
// that the limit passed first.
bool TScriptedServer::WaitForRequests(std::size_t N, milliseconds Limit) const {
    std::unique_lock<std::mutex> lock(FMutex);
    return FChanged.wait_for(lock, Limit, [&] { return FRequests.size() >= N; });
}

// With no connection accepted yet this is true at once, so a test should first make sure that its
// client has connected, for instance with WaitForRequests.
bool TScriptedServer::WaitForIdle(milliseconds Limit) const {
    std::unique_lock<std::mutex> lock(FMutex);
    return FChanged.wait_for(lock, Limit, [&] {
        return std::none_of(FConnections.begin(), FConnections.end(),
                            [](const auto& c) { return c->Open; });
    });
}

// FNext is common to all connections: if two clients send one request each, the first complete
// request takes answer 0 and the other answer 1. It is never reset, so answers added later
// continue where the script ran out.
bool TScriptedServer::NextAnswer(TScriptedAnswer& Out) {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FNext >= FScript.size())
        return false;
    Out = FScript[FNext++];
    return true;
}

void TScriptedServer::AcceptLoop() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (FStopping)
                return;
        }
        pollfd p{FListenFd, POLLIN, 0};
        // A timeout and a poll error both go back to the stop check, so stopping is noticed within
        // about one slice.
        if (::poll(&p, 1, static_cast<int>(Slice.count())) <= 0)
            continue;
        int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        auto conn = std::make_shared<TConnection>();
        conn->Fd = fd;
        // Held to the end of the round, so the connection and its worker are added together; the
        // new worker waits at its first lock until then.
        std::lock_guard<std::mutex> lock(FMutex);
        FConnections.push_back(conn);
        // Threads of finished connections are joined here, so a long sweep of
        // connections keeps few threads around.
        for (std::size_t i = 0; i < FWorkers.size();) {
            if (FWorkers[i].Conn->Done) {
                // Joining under FMutex cannot deadlock, because after setting Done a worker only
                // notifies and returns. Code that locks FMutex after Done = true would hang here.
                FWorkers[i].Thread.join();
                FWorkers.erase(FWorkers.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        FWorkers.push_back({conn, std::thread([this, conn] { Serve(conn); })});
        FChanged.notify_all();
    }
}

// Runs one connection from handshake to close on its own thread. It repeats request, scripted
// answer, until an answer asks for another end than enKeepOpen, the peer leaves, the script runs
// out or the server stops; the value of end then picks how the socket is closed.
void TScriptedServer::Serve(std::shared_ptr<TConnection> Conn) {
    const int fd = Conn->Fd;
    // Takes FMutex, which is not recursive, so neither this nor the helpers that call it may run
    // while the lock is held.
    auto stopping = [this] {
        std::lock_guard<std::mutex> lock(FMutex);
        return FStopping;
    };
    auto closed = [&] {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            Conn->Open = false;
        }
        FChanged.notify_all();
    };
    // Over TLS the handshake comes first; a client that gives up (a failed
    // verification) ends the connection here, before any request byte.
    SSL* ssl = nullptr;
    if (FTls) {
        // A write to a client that has gone must not end the test process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        // Answers right behind the session tickets must not wait for their
        // ACK (Nagle), or a reset that follows would drop them unsent.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ssl = SSL_new(FTls->Ctx);
        SSL_set_fd(ssl, fd);
        // Bounds the handshake, so a client that connects and stays silent holds the worker for 5
        // seconds at most.
        const auto until = Clock::now() + std::chrono::seconds(5);
        bool done = false;
        while (!done && !stopping() && Clock::now() < until) {
            const int rc = SSL_accept(ssl);
            if (rc == 1) {
                done = true;
                break;
            }
            const int code = SSL_get_error(ssl, rc);
            if (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE)
                break;
            pollfd p{fd, static_cast<short>(code == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            ::poll(&p, 1, static_cast<int>(Slice.count()));
        }
        // SSL_get_error also looks at the thread's error queue, so a leftover entry could make a
        // later harmless result look fatal.
        ERR_clear_error();
        if (done) {
            // The name comes from the client's SNI extension; a handshake without it records an
            // empty string, which keeps one entry per completed handshake.
            const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
            std::lock_guard<std::mutex> lock(FMutex);
            FServerNames.push_back(name != nullptr ? name : "");
        }
        if (!done) {
            SSL_free(ssl);
            ::close(fd);
            closed();
            Conn->Done = true;
            FChanged.notify_all();
            return;
        }
    }
    // Receives what is there within one slice; false when the peer closed,
    // reset, or the server stops.
    std::string pending;
    // True does not mean that bytes came: it also covers an empty slice, an interrupted call or a
    // TLS record still incomplete, and the caller just calls again.
    auto receive = [&](bool& Got) -> bool {
        Got = false;
        if (stopping())
            return false;
        char buf[65536];
        ssize_t n = 0;
        // OpenSSL may hold decrypted bytes that have already left the socket, and poll would not
        // report those, so they are read without waiting.
        if (ssl == nullptr || SSL_pending(ssl) == 0) {
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(Slice.count()));
            if (r <= 0)
                return true;
        }
        if (ssl != nullptr) {
            std::size_t got = 0;
            if (SSL_read_ex(ssl, buf, sizeof buf, &got) == 1) {
                n = static_cast<ssize_t>(got);
            } else {
                const int code = SSL_get_error(ssl, 0);
                ERR_clear_error();
                if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE)
                    return true;
                return false;
            }
        } else {
            n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        if (n <= 0)
            return false;
        Got = true;
        // pending belongs to this thread and shrinks as requests are cut off it; Received keeps
        // the full history and needs the lock because tests read it meanwhile.
        pending.append(buf, static_cast<std::size_t>(n));
        std::lock_guard<std::mutex> lock(FMutex);
        Conn->Received.append(buf, static_cast<std::size_t>(n));
        return true;
    };
    // Sends all bytes; false when the peer is gone or the server stops.
    auto sendAll = [&](const char* Data, std::size_t Count) -> bool {
        while (Count > 0) {
            if (stopping())
                return false;
            if (ssl != nullptr) {
                std::size_t done = 0;
                if (SSL_write_ex(ssl, Data, Count, &done) == 1) {
                    Data += done;
                    Count -= done;
                    continue;
                }
                // When OpenSSL only wants to wait, Data and Count stay as they were, since it
                // expects the same write to be repeated.
                const int code = SSL_get_error(ssl, 0);
                ERR_clear_error();
                if (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE)
                    return false;
                pollfd p{fd, static_cast<short>(code == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
                ::poll(&p, 1, static_cast<int>(Slice.count()));
                continue;
            }
            // MSG_NOSIGNAL makes a write to a departed peer fail with an error instead of raising
            // SIGPIPE.
            ssize_t n = ::send(fd, Data, Count, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                Data += n;
                Count -= static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, static_cast<int>(Slice.count()));
                continue;
            }
            return false;
        }
        return true;
    };
    // Sleeps in slices and gives false only when the server stops: a 50 ms pause sleeps about 20,
    // 20 and 10 ms.
    auto pause = [&](milliseconds D) -> bool {
        const auto until = Clock::now() + D;
        while (Clock::now() < until) {
            if (stopping())
                return false;
            auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
            std::this_thread::sleep_for(std::min(left, Slice));
        }
        return true;
    };

    // Zero means no idle limit, so a fresh connection may wait for its first request as long as it
    // likes; later each kept-open answer sets the limit.
    milliseconds idleClose{0};
    TAnswerEnd end = enClose;
    for (;;) {
        // One whole request: the head, then the body its Content-Length gives.
        const auto idleSince = Clock::now();
        std::string request;
        bool alive = true;
        for (;;) {
            // Looked for before receiving, so a second request that arrived together with the
            // first is served from pending.
            std::size_t headEnd = pending.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                // The 4 is the blank line's CRLF pair, and headEnd + 2 keeps the last header
                // line's own CRLF. With headEnd at 100 and a Content-Length of 5, the request is
                // 109 bytes long.
                std::size_t total = headEnd + 4 + ContentLengthOf(pending.substr(0, headEnd + 2));
                if (pending.size() >= total) {
                    request = pending.substr(0, total);
                    pending.erase(0, total);
                    break;
                }
            }
            // Only an empty buffer counts as idle; a request that has begun to arrive is not cut
            // off.
            if (pending.empty() && idleClose.count() > 0 && Clock::now() - idleSince >= idleClose) {
                alive = false;
                break;
            }
            bool got;
            if (!receive(got)) {
                alive = false;
                break;
            }
        }
        if (!alive) {
            end = enClose;
            break;
        }
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FRequests.push_back(request);
        }
        FChanged.notify_all();

        TScriptedAnswer a;
        // With the script used up, the request stays recorded but gets no answer, just an orderly
        // close.
        if (!NextAnswer(a)) {
            end = enClose;
            break;
        }
        // A pause fails only on a stop. end is then still enClose or enKeepOpen from before, and
        // both lead to the orderly close below.
        if (!pause(a.Wait))
            break;
        // StopAfter cuts the answer short: 10 bytes with StopAfter 6 send 6. A PieceSize of 0
        // sends them in one piece, while 4 sends 4 and then 2, with Delay before each piece, the
        // first included.
        std::size_t count = std::min(a.StopAfter, a.Bytes.size());
        std::size_t piece = a.PieceSize == 0 ? std::max<std::size_t>(count, 1) : a.PieceSize;
        bool sent = true;
        for (std::size_t pos = 0; pos < count && sent; pos += piece) {
            if (a.Delay.count() > 0 && !pause(a.Delay)) {
                sent = false;
                break;
            }
            sent = sendAll(a.Bytes.data() + pos, std::min(piece, count - pos));
        }
        if (!sent) {
            end = enClose;
            break;
        }
        end = a.End;
        if (end != enKeepOpen)
            break;
        idleClose = a.IdleClose;
    }

    if (end == enHang) {
        // Never answer again; record what still comes until the peer leaves.
        bool got;
        while (receive(got)) {
        }
        closed();
    } else if (end == enReset) {
        // Lingering for zero seconds makes close() drop unsent data and send a reset instead of a
        // FIN.
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd);
        closed();
    } else {
        // An orderly close: FIN first, then wait (bounded) for the peer to
        // close too, so unread bytes do not turn the close into a reset.
        // Over TLS close_notify goes before the FIN, unless the script
        // drops the connection without it.
        if (ssl != nullptr && end != enDrop)
            (void)SSL_shutdown(ssl);
        ERR_clear_error();
        ::shutdown(fd, SHUT_WR);
        // Reported before the drain, so WaitForIdle need not wait up to 2 seconds for the peer to
        // close its side.
        closed();
        const auto until = Clock::now() + std::chrono::seconds(2);
        bool got;
        while (Clock::now() < until && receive(got)) {
        }
    }
    // The reset branch has already closed fd, and a second close could hit a descriptor that
    // another thread has since been given the same number for.
    if (end != enReset)
        ::close(fd);
    SSL_free(ssl);
    // Set last, since it tells the acceptor that this thread can be joined with hardly any wait.
    Conn->Done = true;
    FChanged.notify_all();
}

} // namespace zyn::test
