#pragma once
// The blocking TCP client beneath the WebDAV exchange: one connection at a
// time to Host:Port, buffered line and counted reads, whole-stream writes,
// and time limits on connecting and on every wait for the peer. Every wait
// (name resolution, connect, read, write) also ends at once on Cancel.
#include "platform/Errors.h"
#include "platform/Export.h"
#include "platform/Streams.h"
#include "platform/TransferProgress.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zyn {

class TTlsContext;
class TTlsSession;
class TTransport;

class TTcpClient {
public:
    TTcpClient();
    ~TTcpClient();
    TTcpClient(const TTcpClient&) = delete;
    TTcpClient& operator=(const TTcpClient&) = delete;

    // Settings, read by Connect (and Host:Port also named in every error).
    std::string Host;
    std::int32_t Port = 0;
    // Longest wait for a connection to open, in milliseconds; 0 or less waits
    // as long as the system lets it.
    int ConnectTimeoutMs = 30000;
    // Longest wait for the peer during one read or write (inactivity, not the
    // whole transfer), in milliseconds; 0 or less waits without limit.
    int ReadTimeoutMs = 60000;
    // Speak TLS (1.2 or newer) on the connections Connect opens. The server
    // is verified by default: its chain against the system's trust store and
    // CaFile (PEM, may be empty), its name against Host (DNS names and IP
    // addresses), its dates. A certificate whose SHA-256 fingerprint is in
    // TrustedFingerprints (hex, any letter case, ":" between pairs or not)
    // is accepted as it is. Each wait of the handshake is one wait for the
    // peer, limited by ReadTimeoutMs.
    bool Secure = false;
    std::string CaFile;
    std::vector<std::string> TrustedFingerprints;

    // An HTTP proxy to connect to in place of Host:Port (empty: none). With
    // Secure, Connect asks it for a CONNECT tunnel to Host:Port, with
    // ProxyAuthorization as its Proxy-Authorization value when not empty,
    // and then verifies the server at Host as without a proxy; plain
    // connections carry the requests to the proxy as they are.
    std::string ProxyHost;
    std::int32_t ProxyPort = 0;
    std::string ProxyAuthorization;

    // Told of the body bytes as they pass: those of WriteStream as the peer
    // takes them (handed to the system and no longer waiting in its send
    // queue), those of ReadStream and ReadStreamUntilClose as they are handed
    // out. Not owned; nullptr (the default) tells nobody and costs nothing.
    TProgressMeter* Meter = nullptr;
    // The system's send buffer asked for on every connection, in bytes; 0 or
    // less keeps the system's own, which grows to megabytes. A small one
    // keeps an upload's progress close to what the peer has taken and lets a
    // Cancel stop the flow at once, at no cost in speed on fast links.
    int SendBufferBytes = DefaultSendBufferBytes;
    static constexpr int DefaultSendBufferBytes = 256 * 1024;

    // Resolves Host (IPv4 and IPv6) and connects to the first address that
    // answers. Raises ESocketError "<reason> (host:port)", for example
    // "Connection refused (127.0.0.1:8080)", or ETimeoutError
    // "Connect timed out (host:port)"; with Secure also ECertificateError
    // ("Certificate not trusted (host:port): self-signed certificate") or
    // ETlsError ("TLS handshake failed (host:port): <reason>"). No
    // connection is left after a failure.
    void Connect();
    // True while a connection is held. Reads nothing from the network.
    bool Connected() const { return FFd >= 0; }
    // True while the connection held speaks TLS.
    bool SecureConnected() const { return FTls != nullptr; }
    // The TLS side of the connection held: protocol version, cipher suite
    // and the server's certificate; all empty over plain TCP.
    struct TTlsFacts {
        std::string Version;
        std::string Cipher;
        TCertificateInfo Peer;
    };
    TTlsFacts TlsFacts() const;
    // Bytes sent and received over every connection so far, as the HTTP
    // layer sees them (after TLS decryption): the exchange log's figures.
    std::int64_t BytesSent = 0;
    std::int64_t BytesReceived = 0;
    // Closes the connection, if any, and forgets buffered bytes.
    void Disconnect();
    // Takes over an already-connected stream socket (for example one end of a
    // socketpair in tests and fuzzers); any earlier connection is closed.
    void AdoptSocket(int Fd);

    // Whether an idle connection can no longer carry a request: the peer has
    // closed or reset it, or has sent bytes nobody asked for (a server's
    // parting answer before it closes). Never blocks.
    bool IsStale();

    // Whether bytes of the peer wait to be read, or its close or reset:
    // whether a read would not wait. Never blocks.
    bool HasInput();

    // Sends all bytes. MoreFollows tells the system that more data follows at
    // once (the request body after its head), so both leave in few packets.
    // A failure keeps the connection, so that what the peer sent before it
    // stopped taking bytes can still be read.
    void Write(std::string_view Text, bool MoreFollows = false);
    // Sends Count bytes of Stream from its first byte, whatever its position,
    // in large blocks; Count < 0 means the stream's size. Leaves the position
    // after the last byte sent. Raises EFileError when the stream holds fewer.
    void WriteStream(TStream& Stream, std::int64_t Count = -1);

    // The next line without its LF and without a CR just before the LF.
    // Raises EProtocolError when the line exceeds MaxLength bytes.
    std::string ReadLn(std::size_t MaxLength = DefaultMaxLine);
    // The same, answering false (Line holding the first MaxLength bytes) when
    // the line is longer than MaxLength, so the caller can name the line.
    bool ReadLn(std::string& Line, std::size_t MaxLength);
    // The answer to the request has come: the peer has taken every body byte
    // sent, and the meter is told of those still counted as queued.
    void SettleSent();

    // Reads exactly Count bytes into Stream at its position, in blocks.
    void ReadStream(TStream& Stream, std::int64_t Count);
    // Reads until the peer closes the connection, then releases it.
    // Returns the number of bytes written into Stream. Over TLS a close
    // without close_notify raises EConnectionClosed: the end may be a cut.
    std::int64_t ReadStreamUntilClose(TStream& Stream);

    // Makes the wait that runs now, and every later one until ResetCancel,
    // end at once with ECancelled "Cancelled": resolving a host name,
    // connecting, reading and writing all watch for it, also while bytes keep
    // coming. The connection is dropped; bytes already handed out stay with
    // the caller. Any thread may call it at any time; it never blocks.
    void Cancel() noexcept;
    // Forgets an earlier Cancel. Called on the client's own thread before
    // the waits that a new Cancel is to end.
    void ResetCancel() noexcept;

    // The local port of the open connection, 0 when none is open: tells one
    // connection from the next without asking the system for all of them.
    int LocalPort() const;

    // "host:port" as used in error messages ("[::1]:80" for IPv6 literals);
    // "proxy host:port" on a plain connection through a proxy.
    std::string Where() const;

    static constexpr std::size_t DefaultMaxLine = 1 << 20;
    // Block size of the receive buffer and of stream writes.
    static constexpr std::size_t BlockSize = 256 * 1024;

private:
    // Fills the receive buffer with at least one more byte; false at the
    // peer's orderly close (the connection is then released).
    bool Fill();
    // Waits up to ReadTimeoutMs for Events; raises the time-out otherwise,
    // and ECancelled on Cancel.
    void WaitFor(short Events, const char* What);
    // Waits until a connect in progress on Fd ends; 0 or its error
    // (ETIMEDOUT past Deadline), ECancelled on Cancel.
    int WaitConnected(int Fd, bool Limited, std::chrono::steady_clock::time_point Deadline);
    // The one wait beneath both: 1 when Fd is ready for Events (or has an
    // error the next call reports), 0 past Deadline, -errno when poll fails;
    // raises ECancelled on Cancel.
    int PollOrCancel(int Fd, short Events, bool Limited,
                     std::chrono::steady_clock::time_point Deadline);
    // Raises ECancelled when Cancel was called, dropping the connection.
    void CheckCancel() {
        if (FCancel.load(std::memory_order_relaxed))
            FailCancelled();
    }
    [[noreturn]] void FailCancelled();
    // Drains a wake-up that no Cancel stands behind any more.
    void ResetCancelSignal() noexcept;
    [[noreturn]] void FailClosed();
    // After a failed write or a wait that ran out of time: drops the
    // connection unless what the peer sent can still be read from it.
    void DropUnlessReadable();
    // Counts Handed more body bytes given to the system and tells the meter
    // of those the peer has taken since the last count.
    void CountTaken(TProgressMeter& Counter, std::size_t Handed);
    // Sends all bytes; Body tells the meter of them.
    void SendAll(const char* Data, std::size_t Count, bool MoreFollows, bool Body = false);
    // Holds the socket just connected or adopted, with the plain transport
    // on it (Fd is closed when that fails).
    void StartPlain(int Fd);
    // The TLS handshake on it, and the session as the transport.
    void StartTls();

    std::unique_ptr<TTlsContext> FTlsContext; // made at the first secure Connect
    std::unique_ptr<TTransport> FTransport;   // the byte stream while a connection is held
    TTlsSession* FTls = nullptr;              // FTransport when it speaks TLS
    bool FCutShort = false;                   // the last TLS connection ended without close_notify

    int FFd = -1;
    int FWakeFd = -1; // readable after Cancel: ends every poll of a wait
    std::atomic<bool> FCancel{false};
    std::vector<char> FBuffer; // received bytes not yet handed out
    std::size_t FBegin = 0;    // first unread byte in FBuffer
    std::size_t FEnd = 0;      // one past the last received byte
    // Body bytes of the current WriteStream given to the system, and of those
    // the ones the meter has been told the peer took.
    std::int64_t FBodyHanded = 0;
    std::int64_t FBodyTaken = 0;
};

} // namespace zyn
