// HTTPS against real servers (Apache mod_ssl, nginx ssl, rclone --cert):
// an idle connection that has taken the server's session tickets is kept,
// a wrong scheme on either side ends in a clear error and the client goes
// on, and each bad certificate a real server sends ends in its own error.
#include "tests/interop/InteropSupport.h"

#include "platform/Errors.h"
#include "platform/TcpClient.h"
#include "tests/support/TestCertificates.h"

#include <thread>

namespace zyn::test {
namespace {

using namespace std::chrono_literals;

const ServerKind TlsKinds[] = {ServerKind::Apache, ServerKind::Nginx, ServerKind::Rclone};

// How a TLS server answers a plain HTTP PROPFIND: nginx says in plain HTTP
// that it wants TLS (400); Apache (OpenSSL) and rclone (Go) say so only to
// requests that start like GET, HEAD, POST or PUT and close without a word
// otherwise (0).
int PlainAnswerStatus(ServerKind Kind) {
    return Kind == ServerKind::Nginx ? 400 : 0;
}

std::string KindName(const ::testing::TestParamInfo<ServerKind>& Info) {
    return DavServer::Name(Info.param);
}

class TlsServer : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        ZYN_REQUIRE_SERVER(GetParam());
        ZYN_REQUIRE_TLS_SERVER(GetParam());
    }
    DavServerOptions Options(bool Tls) const {
        DavServerOptions O;
        O.Kind = GetParam();
        O.Tls = Tls;
        return O;
    }
};

TEST_P(TlsServer, SessionTicketsOnAnIdleConnectionDoNotCostAReconnect) {
    DavServer Server(Options(true));
    TZynWebDav Dav;
    Point(Dav, Server);
    const auto Connected = ClientPortsTo(Dav);
    ASSERT_EQ(Connected.size(), 1u);
    // TLS 1.3 servers send their tickets after the handshake, while the
    // client is idle; the stale check must not take them for a parting answer.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(Dav.Client().IsStale());
    for (int I = 0; I < 3; ++I) {
        Probe(Dav);
        ASSERT_EQ(Dav.FStatusCode, 207);
        EXPECT_EQ(ClientPortsTo(Dav), Connected) << "exchange " << I << " reconnected";
        std::this_thread::sleep_for(100ms);
    }
}

TEST_P(TlsServer, WrongSchemeOnEitherSideEndsClearlyAndTheClientGoesOn) {
    {
        // TLS asked of a plain server: the handshake fails or times out.
        DavServer Plain(Options(false));
        TZynWebDav Dav;
        EXPECT_FALSE(Dav.FSecure); // plain HTTP unless asked
        Dav.SetHost(Plain.Host());
        Dav.SetPort(Plain.Port());
        Dav.SetPath("/dav/");
        Dav.SetSecure(true);
        Dav.Client().ReadTimeoutMs = 1500;
        const std::string Where = "127.0.0.1:" + std::to_string(Plain.Port());
        try {
            Dav.Refresh();
            ADD_FAILURE() << "listed over TLS from a plain server";
        } catch (const ESocketError& E) {
            const std::string Message = E.what();
            EXPECT_TRUE(Message == "TLS handshake failed (" + Where +
                                       "): the server answered in plain HTTP" ||
                        Message == "TLS handshake timed out (" + Where + ")")
                << Message;
        }
        EXPECT_FALSE(Dav.Client().Connected());
        Dav.SetSecure(false);
        Dav.Refresh();
        EXPECT_EQ(Dav.FStatusCode, 207);
    }
    {
        // Plain HTTP sent to a TLS server: each answers in plain HTTP that
        // it wants TLS, and the listing fails as a refused one does.
        DavServer Secure(Options(true));
        TZynWebDav Dav;
        Dav.SetHost(Secure.Host());
        Dav.SetPort(Secure.Port());
        Dav.SetPath("/dav/");
        Dav.Client().ReadTimeoutMs = 5000;
        if (PlainAnswerStatus(GetParam()) != 0) {
            Dav.Refresh();
            EXPECT_EQ(Dav.FStatusCode, PlainAnswerStatus(GetParam())) << Dav.FStatusLine;
        } else {
            EXPECT_THROW(Dav.Refresh(), EConnectionClosed);
        }
        EXPECT_EQ(Dav.Count(), 0);
        Dav.SetSecure(true);
        Dav.SetCaFile(TestCertificates().CaFile);
        Dav.Disconnect();
        Dav.Refresh();
        EXPECT_EQ(Dav.FStatusCode, 207);
    }
}

// What a real server's bad certificate ends in, and what trust cures it.
struct TRealCertCase {
    const char* Name;
    const TTestCertificate* Cert;
    const char* ErrorStart; // "" when the listing must work
    bool TrustTestCa;
    bool PinIt;
};

TEST_P(TlsServer, BadCertificatesEndInTheirOwnErrorsAndTrustCuresOnlyWhatItNames) {
    const TTestCertificates& C = TestCertificates();
    const TRealCertCase Cases[] = {
        {"other name", &C.OtherName, "Certificate name mismatch", true, false},
        {"expired", &C.Expired, "Certificate expired", true, false},
        {"self-signed", &C.SelfSigned, "Certificate not trusted", true, false},
        {"self-signed, pinned", &C.SelfSigned, "", false, true},
        {"unknown CA", &C.UnknownCa, "Certificate not trusted", true, false},
        {"unknown CA, pinned", &C.UnknownCa, "", false, true},
    };
    for (const TRealCertCase& T : Cases) {
        SCOPED_TRACE(T.Name);
        DavServerOptions O = Options(true);
        O.CertFile = T.Cert->CertFile;
        O.KeyFile = T.Cert->KeyFile;
        DavServer Server(O);
        TZynWebDav Dav;
        Dav.SetHost(Server.Host());
        Dav.SetPort(Server.Port());
        Dav.SetPath("/dav/");
        Dav.SetSecure(true);
        if (T.TrustTestCa)
            Dav.SetCaFile(C.CaFile);
        if (T.PinIt)
            Dav.SetTrustedFingerprints({T.Cert->Fingerprint});
        const std::string Where = " (127.0.0.1:" + std::to_string(Server.Port()) + ")";
        if (*T.ErrorStart == '\0') {
            Dav.Refresh();
            EXPECT_EQ(Dav.FStatusCode, 207);
            continue;
        }
        try {
            Dav.Refresh();
            ADD_FAILURE() << "listed";
        } catch (const ECertificateError& E) {
            EXPECT_EQ(std::string(E.what()).rfind(T.ErrorStart + Where, 0), 0u) << E.what();
            EXPECT_EQ(E.Peer.Fingerprint, T.Cert->Fingerprint);
        }
        EXPECT_FALSE(Dav.Client().Connected());
        EXPECT_EQ(Dav.Count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, TlsServer, ::testing::ValuesIn(TlsKinds), KindName);

} // namespace
} // namespace zyn::test
