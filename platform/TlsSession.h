#pragma once
// TLS beneath the TCP client, on OpenSSL 3: the client context (TLS 1.2 or
// newer, the server verified against the system's trust store, an extra CA
// file and accepted certificate fingerprints) and the TLS side of one
// connection on a non-blocking socket, a transport like the plain one.
// Neither ever waits: each call that cannot go on says which direction of
// the socket to wait for, and the TCP client waits with its own time limits.
// OpenSSL's errors come out only as the class family's error classes.
#include "platform/Errors.h"
#include "platform/Transport.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

struct ssl_st;
struct ssl_ctx_st;
struct x509_st;
struct x509_store_ctx_st;

namespace zyn {

// One SSL_CTX of a client: the trust store, CaFile on top of it, and the
// protocol floor. Raises ETlsError when CaFile cannot be read.
class TTlsContext {
public:
    explicit TTlsContext(const std::string& CaFile);
    ~TTlsContext();
    TTlsContext(const TTlsContext&) = delete;
    TTlsContext& operator=(const TTlsContext&) = delete;

    const std::string& CaFile() const { return FCaFile; }
    ssl_ctx_st* Handle() const { return FCtx; }

private:
    std::string FCaFile;
    ssl_ctx_st* FCtx = nullptr;
};

// The TLS side of one connection. Where ("host:port") names the place in
// every error. A certificate whose SHA-256 fingerprint is in Fingerprints is
// accepted as it is (a server the user has chosen to trust); every other one
// must pass the chain, name and date checks.
class TTlsSession final : public TTransport {
public:
    TTlsSession(TTlsContext& Context, int Fd, const std::string& Host, const std::string& Where,
                const std::vector<std::string>& Fingerprints);
    ~TTlsSession();
    TTlsSession(const TTlsSession&) = delete;
    TTlsSession& operator=(const TTlsSession&) = delete;

    // One step of the handshake: tsDone once it is done, otherwise the
    // direction to wait for before the next step. Raises ECertificateError
    // when the server's certificate fails verification and ETlsError
    // "TLS handshake failed (host:port): <reason>" for any other failure.
    TStep Handshake();

    // Reads up to Size decrypted bytes: the records already here, without a
    // wait. tsClosed when the stream has ended, with CutShort telling a TCP
    // close without close_notify from the server's close_notify. Raises
    // EConnectionClosed for a reset, ETlsError for a damaged record and
    // ESocketError for other failures.
    TStep Read(char* Buffer, std::size_t Size, std::size_t& Got) override;
    // Writes up to Size bytes (MoreFollows makes no difference here). Raises
    // as Read does; tsClosed for a peer that has ended the stream.
    TStep Write(const char* Data, std::size_t Size, bool MoreFollows, std::size_t& Sent) override;
    // Whether an idle connection can no longer carry a request: the server
    // sent close_notify, closed, reset, or sent application bytes nobody
    // asked for. TLS messages without application data (TLS 1.3 session
    // tickets) are consumed and leave it usable. Never waits.
    bool Stale() override;
    // Sends close_notify when the session is sound; never waits.
    void Close() override;
    bool CutShort() const override { return FCutShort; }
    // A write or a wait broken off midway leaves the records out of step:
    // the session is dropped, whatever the peer had sent.
    bool ReadableAfterFailure() const override { return false; }

    // After the handshake: the protocol version ("TLSv1.3"), the cipher
    // suite's name and the server's certificate, for the exchange log.
    std::string ProtocolVersion() const;
    std::string CipherName() const;
    TCertificateInfo PeerCertificate() const;

    // The socket as OpenSSL's BIO sees it (defined with the session).
    struct TSocketState;

private:
    static int VerifyCallback(int Ok, x509_store_ctx_st* Store);
    [[noreturn]] void FailHandshake(int Code);
    [[noreturn]] void FailRecord(int Code, const char* What);
    // One SSL_read: one record at most.
    TStep ReadRecord(char* Buffer, std::size_t Size, std::size_t& Got);
    bool Pinned(x509_st* Leaf);

    std::string FHost;
    std::string FWhere;
    std::vector<std::string> FPins; // normal form
    std::unique_ptr<TSocketState> FSocket;
    ssl_st* FSsl = nullptr;
    x509_st* FLeaf = nullptr;      // the server's certificate, as verification saw it
    int FVerifyError = 0;          // the first verification failure not pinned away
    x509_st* FErrorCert = nullptr; // the certificate that failure was about
    bool FHandshakeDone = false;
    bool FFailed = false;      // a fatal error: no close_notify, no more reads
    bool FEnded = false;       // the stream has ended: close_notify or a TCP close
    bool FCutShort = false;    // it ended without close_notify
    std::exception_ptr FError; // the failure of a read, raised again by later reads
};

} // namespace zyn
