#pragma once
// The exchange log: one record per HTTP exchange the client runs, kept in
// memory for the window's history, curl commands and HAR files. Attached
// to a client with SetExchangeLog; a client without one records nothing and
// pays nothing.
#include "platform/Export.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zyn {

enum TRecordOutcome : std::uint8_t {
    roAnswered,  // a whole answer arrived (whatever its status)
    roFailed,    // an error ended the exchange; Error holds its message
    roCancelled, // Cancel ended it
};

// One exchange as it went over the wire. Times are milliseconds from Start;
// -1 where the step did not happen (no connect on a kept connection, no
// answer byte before a failure).
struct ZYN_API TExchangeRecord {
    std::uint64_t Serial = 0; // unique in its log, rising
    // The Serial of the first exchange of a redirect or authentication
    // chain this one belongs to (its own Serial for the first).
    std::uint64_t Chain = 0;
    // 0 for a first request, 1 and up for the requests that followed it
    // in a redirect or authentication retry.
    std::int32_t Hop = 0;

    std::chrono::system_clock::time_point Start;
    std::string Method;
    std::string Target; // as on the request line
    bool Secure = false;
    std::string Host;
    std::int32_t Port = 0;
    std::string User; // the user name credentials were sent for, "" when none
    // The password, only when the log keeps credentials.
    std::string Password;

    // Request line first, then the header lines as sent (credentials
    // masked unless the log keeps them).
    std::vector<std::string> RequestHead;
    std::int64_t RequestBodySize = 0;
    std::string RequestBodyStart; // the first BodyBytes bytes

    // Status line first, then the header lines of the final answer; empty
    // when no answer arrived.
    std::vector<std::string> ResponseHead;
    std::int32_t StatusCode = 0; // 0 when no answer arrived
    std::int64_t ResponseBodySize = 0;
    std::string ResponseBodyStart;   // the first BodyBytes bytes (decoded)
    bool ResponseBodyInFile = false; // a download: the body went into a local file

    double ConnectMs = -1;   // opening the connection (and TLS handshake)
    double SentMs = -1;      // the whole request had left
    double FirstByteMs = -1; // the answer's status line arrived
    double TotalMs = 0;      // the exchange ended
    std::int64_t BytesSent = 0;
    std::int64_t BytesReceived = 0;

    bool NewConnection = false;   // opened for this exchange (or just before it)
    bool ConnectedDuring = false; // opened within the exchange: ConnectMs is part of SentMs
    int LocalPort = 0;            // tells one connection from another
    std::string TlsVersion;       // "" over plain TCP
    std::string TlsCipher;
    std::string PeerFingerprint; // SHA-256 of the server's certificate

    TRecordOutcome Outcome = roAnswered;
    std::string Error;

    // "http://host:port/target", the port left out when it is the scheme's
    // own; the target itself when it is a whole URL (through a proxy).
    std::string Url() const;
    // The reason phrase of the status line, "" when none.
    std::string StatusText() const;
    // The value of the first request (or answer) header named Name, any
    // letter case; "" when there is none.
    std::string RequestHeader(std::string_view Name) const;
    std::string ResponseHeader(std::string_view Name) const;
    // What the record holds, for the log's byte bound.
    std::size_t Footprint() const;
};

// A bounded list of records, oldest first. Safe to use from two threads:
// the client adds from the thread that runs its exchange while the window
// reads on its own.
class ZYN_API TExchangeLog {
public:
    TExchangeLog() = default;
    TExchangeLog(const TExchangeLog&) = delete;
    TExchangeLog& operator=(const TExchangeLog&) = delete;

    // Bounds: at most MaxRecords records and MaxBytes bytes of them; the
    // oldest are dropped first (the newest always stays).
    std::size_t MaxRecords = 1000;
    std::size_t MaxBytes = std::size_t{64} << 20;
    // How many first bytes of each body are kept.
    std::size_t BodyBytes = 64 * 1024;
    // Whether Authorization and Proxy-Authorization values (and the
    // password) are kept in the clear; off: they are masked.
    bool KeepCredentials = false;

    // Adds R, giving it its Serial and Chain; returns the Serial.
    std::uint64_t Add(TExchangeRecord R);
    void Clear();

    // Copies, so the caller may hold them while exchanges go on.
    std::vector<TExchangeRecord> Records() const;
    // The records whose Serial is larger than After, oldest first.
    std::vector<TExchangeRecord> Since(std::uint64_t After) const;
    // The record with this Serial; false when it has been dropped.
    bool Find(std::uint64_t Serial, TExchangeRecord& Out) const;
    std::size_t Count() const;
    // The Serial of the newest record ever added, and of the oldest one
    // held (0 when none is).
    std::uint64_t LastSerial() const;
    std::uint64_t FirstSerial() const;

    // Called with the Serial of each record as it is added, on the thread
    // that adds it (outside the log's lock). Unset by default.
    std::function<void(std::uint64_t Serial)> FOnAdd;

private:
    void Trim();

    mutable std::mutex FLock;
    std::deque<TExchangeRecord> FRecords;
    std::size_t FBytes = 0;
    std::uint64_t FNextSerial = 1;
};

// A request header line with its credentials masked: an Authorization or
// Proxy-Authorization line keeps its scheme ("Authorization: Basic
// ********"); any other line is returned as it is.
ZYN_API std::string MaskedCredentials(std::string_view Line);
// Whether Line is an Authorization or Proxy-Authorization line whose value
// is masked as MaskedCredentials leaves it.
ZYN_API bool IsMaskedCredentials(std::string_view Line);

} // namespace zyn
