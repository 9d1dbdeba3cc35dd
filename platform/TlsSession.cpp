#include "platform/TlsSession.h"

#include "platform/CertificateText.h"
#include "platform/Errors.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace zyn {

// What the socket BIO remembers between OpenSSL's calls: the descriptor,
// whether the peer ended the stream, the errno of the last failure, and the
// first bytes received (to name a server that answered without TLS).
struct TTlsSession::TSocketState {
    int Fd = -1;
    bool Eof = false;
    int LastErrno = 0;
    std::string FirstBytes;
};

namespace {

using TSocketState = TTlsSession::TSocketState;

// A socket BIO of our own: writes use send() with MSG_NOSIGNAL, so writing
// to a connection the server has closed raises an error instead of SIGPIPE,
// without touching the process's signal handling.
int BioWrite(BIO* Bio, const char* Data, std::size_t Size, std::size_t* Written) {
    auto* state = static_cast<TSocketState*>(BIO_get_data(Bio));
    BIO_clear_retry_flags(Bio);
    for (;;) {
        ssize_t n = ::send(state->Fd, Data, Size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            *Written = static_cast<std::size_t>(n);
            return 1;
        }
        if (errno == EINTR)
            continue;
        state->LastErrno = errno;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            BIO_set_retry_write(Bio);
        return 0;
    }
}

int BioRead(BIO* Bio, char* Data, std::size_t Size, std::size_t* Got) {
    auto* state = static_cast<TSocketState*>(BIO_get_data(Bio));
    BIO_clear_retry_flags(Bio);
    for (;;) {
        ssize_t n = ::recv(state->Fd, Data, Size, MSG_DONTWAIT);
        if (n > 0) {
            if (state->FirstBytes.size() < 5)
                state->FirstBytes.append(Data, std::min<std::size_t>(static_cast<std::size_t>(n),
                                                                     5 - state->FirstBytes.size()));
            *Got = static_cast<std::size_t>(n);
            return 1;
        }
        if (n == 0) {
            state->Eof = true;
            return 0;
        }
        if (errno == EINTR)
            continue;
        state->LastErrno = errno;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            BIO_set_retry_read(Bio);
        return 0;
    }
}

long BioCtrl(BIO* Bio, int Cmd, long, void*) {
    switch (Cmd) {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return static_cast<TSocketState*>(BIO_get_data(Bio))->Eof ? 1 : 0;
    default:
        return 0;
    }
}

BIO_METHOD* SocketMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zyn socket");
        if (m != nullptr) {
            BIO_meth_set_write_ex(m, BioWrite);
            BIO_meth_set_read_ex(m, BioRead);
            BIO_meth_set_ctrl(m, BioCtrl);
        }
        return m;
    }();
    return method;
}

// The text of OpenSSL's first queued error (its reason), and the queue emptied.
std::string QueuedReason() {
    unsigned long code = ERR_get_error();
    std::string reason;
    if (code != 0) {
        const char* text = ERR_reason_error_string(code);
        if (text != nullptr) {
            reason = text;
        } else {
            char buf[256];
            ERR_error_string_n(code, buf, sizeof buf);
            reason = buf;
        }
    }
    ERR_clear_error();
    return reason;
}

bool QueuedReasonIs(int Reason) {
    unsigned long code = ERR_peek_error();
    return code != 0 && ERR_GET_LIB(code) == ERR_LIB_SSL && ERR_GET_REASON(code) == Reason;
}

bool IsIpLiteral(const std::string& Host) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, Host.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, Host.c_str(), buf) == 1;
}

} // namespace

TTlsContext::TTlsContext(const std::string& CaFile) : FCaFile(CaFile) {
    ERR_clear_error();
    FCtx = SSL_CTX_new(TLS_client_method());
    if (FCtx == nullptr)
        throw ETlsError("TLS is not available: " + QueuedReason());
    SSL_CTX_set_min_proto_version(FCtx, TLS1_2_VERSION);
    SSL_CTX_set_mode(FCtx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_verify(FCtx, SSL_VERIFY_PEER, nullptr);
    // The system's store. Its hashed folder is read lazily, one issuer at a
    // time, where the bundle file would be parsed whole (some 140
    // certificates, tens of milliseconds) before every first connection. A
    // store named by SSL_CERT_FILE or SSL_CERT_DIR is taken as the user
    // asks; without a folder the default bundle is read. A missing store is
    // no error here: verification then fails with a clear reason, and a CA
    // file or a pin can still make it pass.
    const char* fileEnv = std::getenv(X509_get_default_cert_file_env());
    const char* dirEnv = std::getenv(X509_get_default_cert_dir_env());
    struct stat dirInfo {};
    const char* dir = dirEnv != nullptr ? dirEnv : X509_get_default_cert_dir();
    if (fileEnv != nullptr)
        SSL_CTX_load_verify_file(FCtx, fileEnv);
    if (dirEnv != nullptr || (::stat(dir, &dirInfo) == 0 && S_ISDIR(dirInfo.st_mode)))
        SSL_CTX_load_verify_dir(FCtx, dir);
    else if (fileEnv == nullptr)
        SSL_CTX_set_default_verify_paths(FCtx);
    ERR_clear_error();
    if (!FCaFile.empty() && SSL_CTX_load_verify_locations(FCtx, FCaFile.c_str(), nullptr) != 1) {
        std::string reason = QueuedReason();
        SSL_CTX_free(FCtx);
        FCtx = nullptr;
        throw ETlsError("Cannot read the CA file \"" + FCaFile +
                        "\": " + (reason.empty() ? "no certificate in it" : reason));
    }
}

TTlsContext::~TTlsContext() {
    SSL_CTX_free(FCtx);
}

std::string TTlsSession::ProtocolVersion() const {
    return SSL_get_version(FSsl);
}

std::string TTlsSession::CipherName() const {
    const char* name = SSL_get_cipher_name(FSsl);
    return name != nullptr ? name : "";
}

TCertificateInfo TTlsSession::PeerCertificate() const {
    return CertificateInfo(SSL_get0_peer_certificate(FSsl));
}

TTlsSession::TTlsSession(TTlsContext& Context, int Fd, const std::string& Host,
                         const std::string& Where, const std::vector<std::string>& Fingerprints)
    : FHost(Host), FWhere(Where), FSocket(std::make_unique<TSocketState>()) {
    for (const std::string& f : Fingerprints)
        if (std::string n = NormalFingerprint(f); !n.empty())
            FPins.push_back(n);
    FSocket->Fd = Fd;
    ERR_clear_error();
    BIO_METHOD* method = SocketMethod();
    FSsl = SSL_new(Context.Handle());
    BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
    if (FSsl == nullptr || bio == nullptr) {
        BIO_free(bio);
        SSL_free(FSsl);
        FSsl = nullptr;
        throw ETlsError("TLS handshake failed (" + FWhere + "): " + QueuedReason());
    }
    BIO_set_data(bio, FSocket.get());
    BIO_set_init(bio, 1);
    SSL_set_bio(FSsl, bio, bio);
    SSL_set_app_data(FSsl, this);
    SSL_set_verify(FSsl, SSL_VERIFY_PEER, VerifyCallback);
    // An address is checked against the certificate's IP entries, and never
    // sent as a server name. A name the checks cannot take (an empty one
    // would turn the name check off) ends here, before any byte is sent.
    bool named = false;
    if (IsIpLiteral(FHost)) {
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(FSsl), FHost.c_str()) == 1;
    } else if (!FHost.empty()) {
        // A name is matched against the certificate's DNS entries alone:
        // the subject's common name never stands in for them, also when
        // the certificate has none (or only IP entries).
        SSL_set_hostflags(FSsl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS |
                                    X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
        named = SSL_set1_host(FSsl, FHost.c_str()) == 1 &&
                SSL_set_tlsext_host_name(FSsl, FHost.c_str()) == 1;
    }
    ERR_clear_error();
    if (!named) {
        SSL_free(FSsl);
        FSsl = nullptr;
        throw ETlsError("TLS handshake failed (" + FWhere + "): the host name cannot be checked");
    }
}

TTlsSession::~TTlsSession() {
    SSL_free(FSsl);
    X509_free(FLeaf);
    X509_free(FErrorCert);
    ERR_clear_error();
}

bool TTlsSession::Pinned(X509* Leaf) {
    if (FPins.empty() || Leaf == nullptr)
        return false;
    const std::string f = CertificateFingerprint(Leaf);
    for (const std::string& p : FPins)
        if (p == f)
            return true;
    return false;
}

int TTlsSession::VerifyCallback(int Ok, X509_STORE_CTX* Store) {
    SSL* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(Store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = ssl != nullptr ? static_cast<TTlsSession*>(SSL_get_app_data(ssl)) : nullptr;
    if (self == nullptr)
        return Ok;
    X509* leaf = X509_STORE_CTX_get0_cert(Store);
    if (self->FLeaf == nullptr && leaf != nullptr && X509_up_ref(leaf) == 1)
        self->FLeaf = leaf;
    if (Ok == 1)
        return 1;
    // The certificate the user has chosen to trust passes as it is.
    if (self->Pinned(leaf)) {
        X509_STORE_CTX_set_error(Store, X509_V_OK);
        return 1;
    }
    if (self->FVerifyError == 0) {
        self->FVerifyError = X509_STORE_CTX_get_error(Store);
        X509* current = X509_STORE_CTX_get_current_cert(Store);
        if (current != nullptr && X509_up_ref(current) == 1)
            self->FErrorCert = current;
    }
    return 0;
}

TTransport::TStep TTlsSession::Handshake() {
    if (FHandshakeDone)
        return tsDone;
    ERR_clear_error();
    errno = 0;
    const int rc = SSL_connect(FSsl);
    if (rc == 1) {
        FHandshakeDone = true;
        ERR_clear_error();
        return tsDone;
    }
    const int code = SSL_get_error(FSsl, rc);
    if (code == SSL_ERROR_WANT_READ)
        return tsWantRead;
    if (code == SSL_ERROR_WANT_WRITE)
        return tsWantWrite;
    FailHandshake(code);
}

void TTlsSession::FailHandshake(int Code) {
    FFailed = true;
    if (FVerifyError != 0) {
        ERR_clear_error();
        X509* about = FErrorCert != nullptr ? FErrorCert : FLeaf;
        TCertificateInfo info = CertificateInfo(FLeaf);
        const std::string where = " (" + FWhere + ")";
        switch (FVerifyError) {
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            throw ECertificateError("Certificate name mismatch" + where + ": issued for " +
                                        CertificateIssuedFor(FLeaf),
                                    ECertificateError::crNameMismatch, info);
        case X509_V_ERR_CERT_HAS_EXPIRED:
            throw ECertificateError("Certificate expired" + where + " on " +
                                        CertificateTimeText(X509_get0_notAfter(about), true),
                                    ECertificateError::crExpired, info);
        case X509_V_ERR_CERT_NOT_YET_VALID:
            throw ECertificateError("Certificate not yet valid" + where + ": valid from " +
                                        CertificateTimeText(X509_get0_notBefore(about), true),
                                    ECertificateError::crNotYetValid, info);
        default:
            throw ECertificateError("Certificate not trusted" + where + ": " +
                                        X509_verify_cert_error_string(FVerifyError),
                                    ECertificateError::crNotTrusted, info);
        }
    }
    std::string reason;
    if (FSocket->FirstBytes.rfind("HTTP/", 0) == 0) {
        reason = "the server answered in plain HTTP";
    } else if (QueuedReasonIs(SSL_R_UNEXPECTED_EOF_WHILE_READING) ||
               (Code == SSL_ERROR_SYSCALL && FSocket->Eof)) {
        reason = "connection closed by the server";
    } else if (Code == SSL_ERROR_SYSCALL && FSocket->LastErrno == ECONNRESET) {
        reason = "connection reset by the server";
    } else {
        reason = QueuedReason();
        if (reason.empty() && FSocket->LastErrno != 0)
            reason = std::strerror(FSocket->LastErrno);
        if (reason.empty())
            reason = "no reason given";
    }
    ERR_clear_error();
    throw ETlsError("TLS handshake failed (" + FWhere + "): " + reason);
}

void TTlsSession::FailRecord(int Code, const char* What) {
    FFailed = true;
    const int err = FSocket->LastErrno;
    std::string reason = QueuedReason();
    // Kept, so that a later read reports the same failure.
    if (Code == SSL_ERROR_SYSCALL && (err == ECONNRESET || err == EPIPE))
        FError = std::make_exception_ptr(
            EConnectionClosed(std::string(err == EPIPE ? "Connection closed" : "Connection reset") +
                              " by the server (" + FWhere + ")"));
    else if (reason.empty() && err != 0)
        FError = std::make_exception_ptr(
            ESocketError(std::string(std::strerror(err)) + " (" + FWhere + ")"));
    else
        FError = std::make_exception_ptr(
            ETlsError(std::string("TLS ") + What + " failed (" + FWhere +
                      "): " + (reason.empty() ? "no reason given" : reason)));
    std::rethrow_exception(FError);
}

TTransport::TStep TTlsSession::Read(char* Buffer, std::size_t Size, std::size_t& Got) {
    const TStep step = ReadRecord(Buffer, Size, Got);
    if (step != tsDone)
        return step;
    // A read returns one record at most; take the records that are already
    // here as well, without waiting for more. A failure there waits for the
    // next read: these bytes count.
    try {
        std::size_t more = 0;
        while (Got < Size && ReadRecord(Buffer + Got, Size - Got, more) == tsDone)
            Got += more;
    } catch (const EZynError&) {
    }
    return tsDone;
}

TTransport::TStep TTlsSession::ReadRecord(char* Buffer, std::size_t Size, std::size_t& Got) {
    Got = 0;
    if (FError)
        std::rethrow_exception(FError);
    if (FEnded)
        return tsClosed;
    ERR_clear_error();
    FSocket->LastErrno = 0;
    if (SSL_read_ex(FSsl, Buffer, Size, &Got) == 1)
        return tsDone;
    const int code = SSL_get_error(FSsl, 0);
    switch (code) {
    case SSL_ERROR_WANT_READ:
        return tsWantRead;
    case SSL_ERROR_WANT_WRITE:
        return tsWantWrite;
    case SSL_ERROR_ZERO_RETURN:
        ERR_clear_error();
        FEnded = true;
        return tsClosed;
    default:
        break;
    }
    if (QueuedReasonIs(SSL_R_UNEXPECTED_EOF_WHILE_READING) ||
        (code == SSL_ERROR_SYSCALL && FSocket->Eof && FSocket->LastErrno == 0)) {
        FFailed = true;
        ERR_clear_error();
        FEnded = FCutShort = true;
        return tsClosed;
    }
    FailRecord(code, "read");
}

TTransport::TStep TTlsSession::Write(const char* Data, std::size_t Size, bool, std::size_t& Sent) {
    Sent = 0;
    if (FError)
        std::rethrow_exception(FError);
    if (FEnded || FFailed)
        return tsClosed;
    ERR_clear_error();
    FSocket->LastErrno = 0;
    if (SSL_write_ex(FSsl, Data, Size, &Sent) == 1)
        return tsDone;
    const int code = SSL_get_error(FSsl, 0);
    if (code == SSL_ERROR_WANT_READ)
        return tsWantRead;
    if (code == SSL_ERROR_WANT_WRITE)
        return tsWantWrite;
    if (code == SSL_ERROR_ZERO_RETURN) {
        FEnded = true;
        ERR_clear_error();
        return tsClosed;
    }
    FailRecord(code, "write");
}

bool TTlsSession::Stale() {
    if (FEnded || FFailed)
        return true;
    if (SSL_pending(FSsl) > 0)
        return true; // decrypted bytes that no request asked for
    ERR_clear_error();
    FSocket->LastErrno = 0;
    char c;
    std::size_t got = 0;
    // Processes whatever records arrived (session tickets among them)
    // without taking application bytes out.
    if (SSL_peek_ex(FSsl, &c, 1, &got) == 1)
        return true;
    const int code = SSL_get_error(FSsl, 0);
    ERR_clear_error();
    if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE)
        return false;
    if (code != SSL_ERROR_ZERO_RETURN)
        FFailed = true;
    return true;
}

void TTlsSession::Close() {
    if (FSsl != nullptr && FHandshakeDone && !FFailed &&
        (SSL_get_shutdown(FSsl) & SSL_SENT_SHUTDOWN) == 0) {
        ERR_clear_error();
        (void)SSL_shutdown(FSsl);
    }
    ERR_clear_error();
}

} // namespace zyn
