// The TCP client over TLS against the scripted loopback server speaking
// TLS with certificates made at test time: verification and its errors
// (before any request byte), trust by CA file and by fingerprint, reads and
// writes on TLS records, the stale check with session tickets, the end of a
// close-delimited body, and peers that do not speak TLS.
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "platform/TcpClient.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestKit.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zyn {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::TestCertificates;
using test::TScriptedServer;
using test::TScriptedTls;
using test::TTestCertificate;

// The tests start a loopback server that holds a certificate and a list of scripted answers, point
// a TTcpClient at its port, and check what comes through or which exception ends the attempt.
// TlsWith and OpenTls carry the common set-up. Trust, by CaFile or TrustedFingerprints, has to be
// set on the client before OpenTls, because that call connects at once and verifies during the
// handshake. Servers run beside the test, so checks that depend on the peer's next move poll or
// wait with a bound instead of looking once.
constexpr std::string_view Ping = "GET / HTTP/1.1\r\n\r\n";

// The two numbers are passed by position and have the same type, so swapping them would still
// compile. MaxVersion takes an OpenSSL constant such as TLS1_2_VERSION.
TScriptedTls TlsWith(const TTestCertificate& Cert, int Tickets = 2, int MaxVersion = 0) {
    return {Cert.CertFile, Cert.KeyFile, Tickets, MaxVersion};
}

void OpenTls(TTcpClient& C, const TScriptedServer& S, const std::string& Host = "127.0.0.1") {
    C.Host = Host;
    C.Port = S.Port();
    C.ReadTimeoutMs = 5000;
    C.Secure = true;
    C.Connect();
}

// Polls the stale check (bounded) until it answers true.
bool BecomesStale(TTcpClient& C) {
    // 200 rounds of 10 ms bound the wait at about two seconds. One look would not do, since the
    // peer's close or reset can arrive after its answer has been read.
    for (int i = 0; i < 200; ++i) {
        if (C.IsStale())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Keys that CertOf turns into a certificate when a case runs, so the constant table below needs no
// generated certificate while it is being initialised.
enum TCert {
    ceValid,
    ceOtherName,
    ceExpired,
    ceNotYetValid,
    ceSelfSigned,
    ceUnknownCa,
    ceCommonNameOnly,
    ceCommonNameAndAddress
};

// ceUnknownCa leaves the switch and takes the final return, so each path yields a certificate. An
// enumerator added without its own case would get UnknownCa as well.
const TTestCertificate& CertOf(TCert C) {
    const auto& all = TestCertificates();
    switch (C) {
    case ceValid:
        return all.Valid;
    case ceOtherName:
        return all.OtherName;
    case ceExpired:
        return all.Expired;
    case ceNotYetValid:
        return all.NotYetValid;
    case ceSelfSigned:
        return all.SelfSigned;
    case ceCommonNameOnly:
        return all.CommonNameOnly;
    case ceCommonNameAndAddress:
        return all.CommonNameAndAddress;
    case ceUnknownCa:
        break;
    }
    return all.UnknownCa;
}

// What the client trusts beside the system's store.
enum TTrust {
    trNone,
    trTestCa,     // the test CA's file
    trUnknownCa,  // the file of the CA nobody else trusts
    trOwnPin,     // the server's own fingerprint
    trOtherPin,   // another certificate's fingerprint (the self-signed one's)
    trOwnFileAsCa // the server's certificate file as the CA file
};

struct TVerifyCase {
    const char* Name;
    TCert Cert;
    TTrust Trust;
    const char* Host;
    // The error's text after its kind, with {where} for "host:port" and
    // {after}/{before} for the certificate's days; "" when it must connect.
    const char* Error;
    // Rows that must connect leave this as {}, and the test does not read it for them.
    ECertificateError::TReason Reason;
};

// clang-format off
const TVerifyCase VerifyCases[] = {
    {"valid by address",           ceValid,      trTestCa,      "127.0.0.1", "", {}},
    {"valid by name",              ceValid,      trTestCa,      "localhost", "", {}},
    {"valid, CA not trusted",      ceValid,      trNone,        "127.0.0.1",
     "Certificate not trusted ({where}): unable to get local issuer certificate", ECertificateError::crNotTrusted},
    {"other name by address",      ceOtherName,  trTestCa,      "127.0.0.1",
     "Certificate name mismatch ({where}): issued for other.example", ECertificateError::crNameMismatch},
    {"other name by name",         ceOtherName,  trTestCa,      "localhost",
     "Certificate name mismatch ({where}): issued for other.example", ECertificateError::crNameMismatch},
    {"expired",                    ceExpired,    trTestCa,      "127.0.0.1",
     "Certificate expired ({where}) on {after}", ECertificateError::crExpired},
    {"expired, other pin",         ceExpired,    trOtherPin,    "127.0.0.1",
     "Certificate not trusted ({where}): unable to get local issuer certificate", ECertificateError::crNotTrusted},
    {"not yet valid",              ceNotYetValid, trTestCa,     "127.0.0.1",
     "Certificate not yet valid ({where}): valid from {before}", ECertificateError::crNotYetValid},
    {"self-signed",                ceSelfSigned, trTestCa,      "127.0.0.1",
     "Certificate not trusted ({where}): self-signed certificate", ECertificateError::crNotTrusted},
    {"self-signed, pinned",        ceSelfSigned, trOwnPin,      "127.0.0.1", "", {}},
    {"self-signed as CA file",     ceSelfSigned, trOwnFileAsCa, "localhost", "", {}},
    {"self-signed, unknown CA",    ceSelfSigned, trUnknownCa,   "127.0.0.1",
     "Certificate not trusted ({where}): self-signed certificate", ECertificateError::crNotTrusted},
    {"unknown CA",                 ceUnknownCa,  trTestCa,      "127.0.0.1",
     "Certificate not trusted ({where}): unable to get local issuer certificate", ECertificateError::crNotTrusted},
    {"unknown CA, its CA file",    ceUnknownCa,  trUnknownCa,   "127.0.0.1", "", {}},
    {"unknown CA, pinned",         ceUnknownCa,  trOwnPin,      "localhost", "", {}},
    {"unknown CA, other pin",      ceUnknownCa,  trOtherPin,    "127.0.0.1",
     "Certificate not trusted ({where}): unable to get local issuer certificate", ECertificateError::crNotTrusted},
    // The subject's common name never stands in for a DNS name.
    {"name only in the CN",        ceCommonNameOnly, trTestCa,  "localhost",
     "Certificate name mismatch ({where}): issued for no DNS name or address (its common name localhost is not used)",
     ECertificateError::crNameMismatch},
    {"name in the CN, SAN address", ceCommonNameAndAddress, trTestCa, "localhost",
     "Certificate name mismatch ({where}): issued for 127.0.0.1", ECertificateError::crNameMismatch},
    {"CN and SAN address, by address", ceCommonNameAndAddress, trTestCa, "127.0.0.1", "", {}},
};
// clang-format on

std::string Fill(std::string Text, const std::string& Where, const TTestCertificate& Cert) {
    // Replaces the first occurrence of each placeholder and skips those a text lacks. "Certificate
    // expired ({where}) on {after}" takes two of the three values; a second {where} in one text
    // would stay as it is.
    for (auto [key, value] : {std::pair<std::string, std::string>{"{where}", Where},
                              {"{after}", Cert.NotAfterDay},
                              {"{before}", Cert.NotBeforeDay}})
        if (auto at = Text.find(key); at != std::string::npos)
            Text.replace(at, key.size(), value);
    return Text;
}

TEST(TlsClient, EachBadCertificateEndsInItsOwnErrorBeforeAnyRequestByte) {
    const auto& all = TestCertificates();
    // Server and client are made anew for each row, so trust given in one row cannot help the next
    // one.
    for (const TVerifyCase& tc : VerifyCases) {
        SCOPED_TRACE(tc.Name);
        const TTestCertificate& cert = CertOf(tc.Cert);
        TScriptedServer server({Answer("hello\n")}, TlsWith(cert));
        TTcpClient c;
        switch (tc.Trust) {
        case trNone:
            break;
        case trTestCa:
            c.CaFile = all.CaFile;
            break;
        case trUnknownCa:
            c.CaFile = all.UnknownCaFile;
            break;
        case trOwnPin:
            // Any letter case, with or without ":", is the same fingerprint.
            c.TrustedFingerprints = {"00:11", "not a fingerprint", ""};
            // Builds the third entry from the real fingerprint in lower case without colons, so
            // "AB:CD" becomes "abcd". The two entries before it match nothing and must not keep
            // the client from reaching this one.
            for (char ch : cert.Fingerprint)
                if (ch != ':')
                    c.TrustedFingerprints[2] +=
                        static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            break;
        case trOtherPin:
            // The pin has to differ from the certificate being served, so a self-signed server
            // gets the valid one's fingerprint instead. CaFile stays unset here, which is why the
            // expired certificate with another pin is reported as not trusted and not as expired.
            c.TrustedFingerprints = {all.SelfSigned.Fingerprint == cert.Fingerprint
                                         ? all.Valid.Fingerprint
                                         : all.SelfSigned.Fingerprint};
            break;
        case trOwnFileAsCa:
            // A self-signed certificate is its own issuer, so its own file can serve as the CA
            // that vouches for it. The name is still checked, here against localhost.
            c.CaFile = cert.CertFile;
            break;
        }
        const std::string where = std::string(tc.Host) + ":" + std::to_string(server.Port());
        if (*tc.Error == '\0') {
            // A fatal assertion, because the write and read below need a connection. A failure
            // here ends the whole test, including the rows still to come.
            ASSERT_NO_THROW(OpenTls(c, server, tc.Host));
            EXPECT_TRUE(c.SecureConnected());
            c.Write(Ping);
            EXPECT_EQ(c.ReadLn(), "hello");
            // The server name goes out for a DNS name, never for an address.
            EXPECT_EQ(
                server.ServerNames(),
                std::vector<std::string>{tc.Host == std::string("localhost") ? "localhost" : ""});
            continue;
        }
        try {
            OpenTls(c, server, tc.Host);
            // Reached only if Connect returned. An exception of another type is not caught here
            // either and fails the test through the framework.
            ADD_FAILURE() << "connected";
        } catch (const ECertificateError& e) {
            EXPECT_EQ(e.what(), Fill(tc.Error, where, cert));
            EXPECT_EQ(e.Reason, tc.Reason);
            // The exception describes the certificate that was refused, with its fingerprint in
            // the same form as the test set's.
            EXPECT_EQ(e.Peer.Fingerprint, cert.Fingerprint);
            EXPECT_NE(e.Peer.Subject.find("O=ZynWebDAV tests"), std::string::npos)
                << e.Peer.Subject;
            EXPECT_FALSE(e.Peer.Issuer.empty());
            // The first ten characters are the day. The test set keeps no more than that, so the
            // time of day is not compared.
            EXPECT_EQ(e.Peer.NotAfter.substr(0, 10), cert.NotAfterDay);
            EXPECT_EQ(e.Peer.NotBefore.substr(0, 10), cert.NotBeforeDay);
        }
        EXPECT_FALSE(c.Connected());
        // The server has to be done with the connection before Received() is read; otherwise
        // request bytes still on their way would be missed.
        EXPECT_TRUE(server.WaitForIdle());
        for (const std::string& bytes : server.Received())
            EXPECT_EQ(bytes, "") << "request bytes left after a failed verification";
    }
}

TEST(TlsClient, SystemStoreIsTrustedWithoutAnyCaFile) {
    // The store is found where the system's is (here a folder of the test's
    // own, named the way OpenSSL lets a user point at another store).
    TScriptedServer server({Answer("hello\n")}, TlsWith(TestCertificates().Valid));
    const char* before = std::getenv("SSL_CERT_DIR");
    // A copy is needed because the setenv below may invalidate the string that getenv returned.
    // After that, the pointer is only compared with null.
    const std::string saved = before != nullptr ? before : "";
    ::setenv("SSL_CERT_DIR", TestCertificates().CaDir.c_str(), 1);
    TTcpClient c;
    std::string error;
    // The error is kept as text and checked at the end, so the environment is put back before any
    // expectation and later tests do not inherit this store.
    try {
        OpenTls(c, server);
    } catch (const EZynError& e) {
        error = e.what();
    }
    // A variable that was not set is removed again, not set to "", since the two are different
    // states to whoever reads it.
    if (before != nullptr)
        ::setenv("SSL_CERT_DIR", saved.c_str(), 1);
    else
        ::unsetenv("SSL_CERT_DIR");
    EXPECT_EQ(error, "");
    EXPECT_TRUE(c.SecureConnected());
}

TEST(TlsClient, UnreadableCaFileIsAClearErrorAndLeavesNoConnection) {
    TScriptedServer server({}, TlsWith(TestCertificates().Valid));
    TTcpClient c;
    c.CaFile = "/nonexistent/ca.pem";
    try {
        OpenTls(c, server);
        ADD_FAILURE() << "connected";
    } catch (const ETlsError& e) {
        // rfind with position 0 compares only the start of the text, so whatever reason follows
        // the file name may vary.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot read the CA file \"/nonexistent/ca.pem\"", 0),
                  0u)
            << e.what();
    }
    EXPECT_FALSE(c.Connected());
}

// A peer that answers whatever arrives with a plain HTTP error at once, as
// a plain server does with a request it cannot read.
class TPlainAnswerer {
public:
    // The listener is open before the thread starts, so Port() is valid at once and a client that
    // connects early waits in the backlog. The thread serves one connection and ends.
    TPlainAnswerer() {
        const test::TLoopbackListener listener = test::ListenOnLoopback(4);
        FFd = listener.Fd;
        FPort = listener.Port;
        FThread = std::thread([this] {
            // The five-second limit lets the thread end when no client comes, so the join in the
            // destructor cannot wait for ever.
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return;
            int fd = ::accept(FFd, nullptr, nullptr);
            // The client's first bytes are read before answering, because closing a socket with
            // unread data can reset the connection and lose the answer.
            char buf[4096];
            (void)::recv(fd, buf, sizeof buf, 0);
            const char answer[] = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n";
            (void)::send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        });
    }
    ~TPlainAnswerer() {
        // The thread uses FFd, so it has to end before the descriptor is closed; its number could
        // otherwise be reused under the thread.
        FThread.join();
        ::close(FFd);
    }
    int Port() const { return FPort; }

private:
    int FFd = -1;
    int FPort = 0;
    // The thread captures this and reads FFd, so it is started last in the constructor. It must be
    // joined, as destroying a joinable std::thread ends the process.
    std::thread FThread;
};

TEST(TlsClient, PeerThatDoesNotSpeakTlsEndsTheHandshakeClearlyAndTheClientGoesOn) {
    TTcpClient c;
    c.Host = "127.0.0.1";
    c.Secure = true;
    c.CaFile = TestCertificates().CaFile;
    // Bounds the handshake too, and so decides how long the silent server below holds up the test.
    c.ReadTimeoutMs = 300;
    {
        TPlainAnswerer plain;
        c.Port = plain.Port();
        try {
            c.Connect();
            ADD_FAILURE() << "connected";
        } catch (const ETlsError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "TLS handshake failed (127.0.0.1:" + std::to_string(plain.Port()) +
                          "): the server answered in plain HTTP");
        }
        EXPECT_FALSE(c.Connected());
    }
    {
        // A plain server that waits for the end of a request head that never comes.
        TScriptedServer silent({Answer("never\n")});
        c.Port = silent.Port();
        try {
            c.Connect();
            ADD_FAILURE() << "connected";
        } catch (const ETimeoutError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "TLS handshake timed out (127.0.0.1:" + std::to_string(silent.Port()) + ")");
        }
        EXPECT_FALSE(c.Connected());
    }
    // The same client connects again with only its port changed, which shows that neither failed
    // handshake left anything behind.
    TScriptedServer server({Answer("fine\n")}, TlsWith(TestCertificates().Valid));
    c.Port = server.Port();
    c.Connect();
    c.Write(Ping);
    EXPECT_EQ(c.ReadLn(), "fine");
}

TEST(TlsClient, StaleCheckTakesTicketsForIdleAndCloseNotifyDropResetAndStrayBytesForStale) {
    struct Case {
        const char* Name;
        test::TScriptedAnswer Script;
        int Tickets;
        bool Stale;
        // Last and with a default, so that rows without a version limit can leave it out.
        int MaxVersion = 0;
    };
    // In "stray bytes" one answer carries two lines. The client reads "a" and the 408 line stays
    // unread; a reused connection would take it for the answer to the next request.
    const Case cases[] = {
        {"kept open, no tickets", Answer("a\n"), 0, false},
        {"kept open, TLS 1.2", Answer("a\n"), 2, false, TLS1_2_VERSION},
        {"close_notify, TLS 1.2", Answer("a\n").Then(test::enClose), 2, true, TLS1_2_VERSION},
        {"kept open, tickets", Answer("a\n"), 2, false},
        {"close_notify", Answer("a\n").Then(test::enClose), 2, true},
        {"closed without close_notify", Answer("a\n").Then(test::enDrop), 2, true},
        {"reset", Answer("a\n").Then(test::enReset), 2, true},
        {"stray bytes", Answer("a\nHTTP/1.1 408 Request Timeout\r\n"), 2, true},
        {"idle close", Answer("a\n").IdleCloseAfter(50ms), 2, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        TScriptedServer server({tc.Script, Answer("b\n")},
                               TlsWith(TestCertificates().Valid, tc.Tickets, tc.MaxVersion));
        TTcpClient c;
        c.CaFile = TestCertificates().CaFile;
        OpenTls(c, server);
        // The tickets arrive after the handshake, while the connection is idle.
        std::this_thread::sleep_for(50ms);
        // In TLS 1.3 tickets are records sent after the handshake, so the socket can be readable
        // with no answer data waiting. Readable alone must not count as stale.
        EXPECT_FALSE(c.IsStale());
        c.Write(Ping);
        EXPECT_EQ(c.ReadLn(), "a");
        if (tc.Stale) {
            EXPECT_TRUE(BecomesStale(c));
            continue;
        }
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(c.IsStale());
        c.Write(Ping);
        // Getting "b" whole shows that the stale check took no answer bytes, and the single
        // connection shows that the client did not quietly reconnect.
        EXPECT_EQ(c.ReadLn(), "b");
        EXPECT_EQ(server.Connections(), 1);
    }
}

TEST(TlsClient, CloseDelimitedReadNeedsCloseNotifyToEndWithoutError) {
    // A TLS record holds at most 16384 bytes, so this body needs at least 19 of them and the end
    // comes well after the first read.
    const std::string body(300 * 1000, 'x');
    for (auto end : {test::enClose, test::enDrop, test::enReset}) {
        SCOPED_TRACE(end);
        TScriptedServer server({Answer(body).Then(end)}, TlsWith(TestCertificates().Valid));
        TTcpClient c;
        c.CaFile = TestCertificates().CaFile;
        OpenTls(c, server);
        c.Write(Ping);
        TMemoryStream got;
        const std::string where = "127.0.0.1:" + std::to_string(server.Port());
        std::string error;
        try {
            // The count is compared only when the read returns. For a drop or reset the exception
            // skips it, and the text kept in error is judged below.
            EXPECT_EQ(c.ReadStreamUntilClose(got), static_cast<std::int64_t>(body.size()));
        } catch (const EConnectionClosed& e) {
            error = e.what();
        }
        // Without close_notify a cut body looks like a finished one, so a drop must be an error of
        // its own. After a reset only the presence of an error is checked, not its wording.
        if (end == test::enClose)
            EXPECT_EQ(error, "");
        else if (end == test::enDrop)
            EXPECT_EQ(error, "Connection closed without TLS close_notify: the answer may be cut "
                             "short (" +
                                 where + ")");
        else
            EXPECT_NE(error, "");
        EXPECT_FALSE(c.Connected());
    }
}

TEST(TlsClient, LargeReadsAndWritesCrossManyRecordsIntact) {
    // The 17 extra bytes make the size no multiple of the record size, so a short last piece is
    // covered too.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 256 bytes but moves up by one each KiB: byte 0 is 0 and byte 1024
    // is 1. Neighbouring blocks that were swapped, lost or doubled therefore show up.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 + (i >> 10));
    const std::string head =
        "PUT / HTTP/1.1\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n";
    TScriptedServer server({Answer("ok\n" + big)}, TlsWith(TestCertificates().Valid));
    TTcpClient c;
    c.CaFile = TestCertificates().CaFile;
    OpenTls(c, server);
    c.Write(head, true);
    TMemoryStream out;
    out.Write(big);
    // The stream is not rewound after being filled; the comparison with head + big holds only if
    // WriteStream sends its whole content.
    c.WriteStream(out);
    EXPECT_EQ(c.ReadLn(), "ok");
    TMemoryStream in;
    c.ReadStream(in, static_cast<std::int64_t>(big.size()));
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 3 MB each.
    EXPECT_TRUE(in.DataString() == big) << "read bytes differ";
    // Fatal, because Requests()[0] below needs a complete request to be there.
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_TRUE(server.Requests()[0] == head + big) << "written bytes differ";
}

TEST(TlsClient, WritingToAServerThatHasGoneRaisesInsteadOfEndingTheProcess) {
    TScriptedServer server({Answer("bye\n").Then(test::enReset)},
                           TlsWith(TestCertificates().Valid));
    TTcpClient c;
    c.CaFile = TestCertificates().CaFile;
    OpenTls(c, server);
    c.Write(Ping);
    EXPECT_EQ(c.ReadLn(), "bye");
    // Waits until the server is done with the connection, so the writes below meet a peer that has
    // already gone.
    ASSERT_TRUE(server.WaitForIdle());
    const std::string block(64 * 1024, 'z');
    bool raised = false;
    // A write after the peer has gone may still succeed into the kernel's buffer, so several are
    // tried, at most 100 blocks of 64 KiB or 6.25 MiB. A SIGPIPE left unhandled would end the
    // process before the checks below.
    for (int i = 0; i < 100 && !raised; ++i) {
        try {
            c.Write(block);
        } catch (const ESocketError&) {
            raised = true;
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_FALSE(c.Connected());
}

} // namespace
} // namespace zyn
