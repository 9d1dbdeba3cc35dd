#pragma once
// Error types of the class family. Every failure is raised as one of these,
// carrying the message text that the window shows to the user.
#include "platform/Export.h"
#include <stdexcept>
#include <string>
#include <utility>

namespace zyn {

// Base of every error the class family raises.
class ZYN_API EZynError : public std::runtime_error {
public:
    explicit EZynError(const std::string& Message) : std::runtime_error(Message) {}
};

// A text that should have been a number: "'%s' is not a valid integer value".
class ZYN_API EConvertError : public EZynError {
public:
    using EZynError::EZynError;
};

// Any failure of the TCP connection: resolving, connecting, sending, receiving.
class ZYN_API ESocketError : public EZynError {
public:
    using EZynError::EZynError;
};

// The server closed the connection while an answer was being read.
class ZYN_API EConnectionClosed : public ESocketError {
public:
    using ESocketError::ESocketError;
};

// A connect or a read waited longer than its time limit.
class ZYN_API ETimeoutError : public ESocketError {
public:
    using ESocketError::ESocketError;
};

// The exchange was ended on request (Cancel) before it finished: "Cancelled".
// Not a failure of the connection or of the server; the connection is gone.
class ZYN_API ECancelled : public EZynError {
public:
    ECancelled() : EZynError("Cancelled") {}
    using EZynError::EZynError;
};

// An answer that breaks the protocol or one of the client's limits.
class ZYN_API EProtocolError : public EZynError {
public:
    using EZynError::EZynError;
};

// A local file that could not be created, opened, read or written.
class ZYN_API EFileError : public EZynError {
public:
    using EZynError::EZynError;
};

// A request the client refuses to send (for example a line holding CR or LF).
class ZYN_API ERequestError : public EZynError {
public:
    using EZynError::EZynError;
};

// Memory ran out during an exchange or while its answer was loaded.
class ZYN_API EMemoryError : public EZynError {
public:
    using EZynError::EZynError;
};

// The operation needs a selected resource and none is selected.
class ZYN_API ESelectionError : public EZynError {
public:
    using EZynError::EZynError;
};

// A TLS connection that could not be set up or broke: a failed handshake
// ("TLS handshake failed (host:port): <reason>"), a CA file that cannot be
// read, or a damaged record during an exchange.
class ZYN_API ETlsError : public ESocketError {
public:
    using ESocketError::ESocketError;
};

// The server's certificate as a front end shows it when asking the user.
// Dates are UTC, "2026-01-01 12:00:00 UTC"; the fingerprint is the SHA-256 of
// the certificate's DER bytes, upper-case hex pairs joined by ":".
struct TCertificateInfo {
    std::string Subject;
    std::string Issuer;
    std::string NotBefore;
    std::string NotAfter;
    std::string Fingerprint;
};

// The server's certificate failed verification: not trusted, issued for
// another name, expired or not yet valid. Raised by Connect with the
// certificate it was about; no connection is left then.
class ZYN_API ECertificateError : public ETlsError {
public:
    enum TReason { crNotTrusted, crNameMismatch, crExpired, crNotYetValid };
    ECertificateError(const std::string& Message, TReason Reason_, TCertificateInfo Peer_)
        : ETlsError(Message), Reason(Reason_), Peer(std::move(Peer_)) {}
    TReason Reason;
    TCertificateInfo Peer;
};

} // namespace zyn
