#pragma once
// A scripted HTTP server on 127.0.0.1 for protocol tests.
//
// It listens on an ephemeral port and serves in background threads (one per
// connection, connections accepted one after another or side by side). For
// every request it reads a whole head (up to the empty line) and the body its
// Content-Length announces, records those bytes, and answers with the next
// TScriptedAnswer of the script. Answers are taken in order across all
// connections: the first request received gets answer 0, the next answer 1,
// whether on the same connection or a new one. When the script is used up,
// the server closes the connection after reading a request, without a word.
//
//   zyn::test::TScriptedServer server({
//       zyn::test::Answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi"),
//       zyn::test::Answer("HTTP/1.1 204 No Content\r\n\r\n").Then(enClose),
//   });
//   dav.SetHost("127.0.0.1"); dav.SetPort(server.Port());
//   ... run exchanges ...
//   EXPECT_EQ(server.Requests()[0], "PROPFIND / HTTP/1.1\r\n...");
//
// The destructor stops every thread within a bounded time (it shuts the
// sockets down), also when a client still holds a connection open.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zyn::test {

// What the server does with the connection after the bytes of an answer.
enum TAnswerEnd : std::uint8_t {
    enKeepOpen, // wait for the next request on this connection
    enClose,    // close the connection (orderly, FIN)
    enReset,    // reset the connection (SO_LINGER 0, RST)
    enHang,     // keep it open but never read or send again
    enDrop,     // over TLS: close the TCP connection without close_notify
                // (a cut that looks like an end); plain: as enClose
};

// TLS for the scripted server: it then speaks TLS on every connection with
// this certificate and key (PEM files), and records and answers the
// decrypted bytes. enClose sends close_notify before the FIN.
struct TScriptedTls {
    std::string CertFile;
    std::string KeyFile;
    // TLS 1.3 session tickets sent after each handshake (OpenSSL's default: 2).
    int SessionTickets = 2;
    // The newest protocol version offered (TLS1_2_VERSION, ...); 0: any.
    int MaxVersion = 0;
};

struct TScriptedAnswer {
    // The canned bytes of the answer, sent as they are.
    std::string Bytes;
    // Send only the first StopAfter bytes of Bytes (then End); npos sends all.
    std::size_t StopAfter = std::string::npos;
    // Send in pieces of this many bytes (0: one piece), pausing Delay before
    // each piece: a slow server.
    std::size_t PieceSize = 0;
    std::chrono::milliseconds Delay{0};
    // Pause before the first byte of the answer (a server that thinks).
    std::chrono::milliseconds Wait{0};
    TAnswerEnd End = enKeepOpen;
    // With enKeepOpen: close the connection when no next request starts
    // within this time, as servers do with idle kept-alive connections.
    // Zero waits for the next request as long as the server runs.
    std::chrono::milliseconds IdleClose{0};

    // Builder helpers, so a script reads as one expression per answer.
    TScriptedAnswer& Then(TAnswerEnd E) {
        End = E;
        return *this;
    }
    TScriptedAnswer& Cut(std::size_t Bytes_, TAnswerEnd E = enClose) {
        StopAfter = Bytes_;
        End = E;
        return *this;
    }
    TScriptedAnswer& Slowly(std::size_t Piece, std::chrono::milliseconds D) {
        PieceSize = Piece;
        Delay = D;
        return *this;
    }
    TScriptedAnswer& IdleCloseAfter(std::chrono::milliseconds D) {
        IdleClose = D;
        return *this;
    }
    TScriptedAnswer& WaitFirst(std::chrono::milliseconds D) {
        Wait = D;
        return *this;
    }
};

inline TScriptedAnswer Answer(std::string Bytes) {
    TScriptedAnswer a;
    a.Bytes = std::move(Bytes);
    return a;
}
// A server that reads the request and says nothing, keeping the connection.
inline TScriptedAnswer Silence() {
    return Answer("").Then(enHang);
}

class TScriptedServer {
public:
    explicit TScriptedServer(std::vector<TScriptedAnswer> Script = {});
    TScriptedServer(std::vector<TScriptedAnswer> Script, const TScriptedTls& Tls);
    ~TScriptedServer();
    TScriptedServer(const TScriptedServer&) = delete;
    TScriptedServer& operator=(const TScriptedServer&) = delete;

    std::uint16_t Port() const { return FPort; }
    // Appends answers to the script (also while serving).
    void Add(TScriptedAnswer A);

    // Every byte received, one string per accepted connection, in order.
    std::vector<std::string> Received() const;
    // Every complete request (head and body) received, in order.
    std::vector<std::string> Requests() const;
    // Connections accepted so far.
    int Connections() const;
    // Over TLS: the server name (SNI) each connection's client sent, "" for
    // none, one entry per connection whose handshake completed, in order.
    std::vector<std::string> ServerNames() const;
    // Waits (bounded) until N requests have been received; false on time-out.
    bool WaitForRequests(std::size_t N,
                         std::chrono::milliseconds Limit = std::chrono::seconds(5)) const;
    // Waits (bounded) until every connection accepted so far has been closed
    // by the server (its FIN or reset sent) or by its peer; false on time-out.
    bool WaitForIdle(std::chrono::milliseconds Limit = std::chrono::seconds(5)) const;

private:
    struct TConnection;
    void AcceptLoop();
    void Serve(std::shared_ptr<TConnection> Conn);
    bool NextAnswer(TScriptedAnswer& Out);

    void Listen();

    struct TTlsContext;
    std::shared_ptr<TTlsContext> FTls; // none for plain HTTP
    int FListenFd = -1;
    std::uint16_t FPort = 0;
    mutable std::mutex FMutex;
    mutable std::condition_variable FChanged;
    bool FStopping = false;
    std::vector<TScriptedAnswer> FScript;
    std::size_t FNext = 0;
    std::vector<std::shared_ptr<TConnection>> FConnections;
    std::vector<std::string> FRequests;
    std::vector<std::string> FServerNames;
    struct TWorker {
        std::shared_ptr<TConnection> Conn;
        std::thread Thread;
    };
    std::vector<TWorker> FWorkers;
    std::thread FAcceptor;
};

} // namespace zyn::test
