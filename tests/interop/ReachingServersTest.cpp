// Reaching real servers as they are set up: Digest credentials on Apache
// (MD5) and lighttpd (SHA-256), Apache's 301 for a collection named without
// its "/", Apache on the IPv6 loopback address, and Apache through a real
// proxy (tinyproxy), plain and through a CONNECT tunnel.
#include "tests/interop/InteropSupport.h"
#include "tests/support/ProxyServer.h"
#include "tests/support/TestCertificates.h"

#include "platform/Errors.h"
#include "platform/TcpClient.h"

#include <filesystem>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

std::string AuthorizationSent(const TZynWebDav& Dav) {
    for (const auto& Line : Dav.FRequestHeaders)
        if (Line.rfind("Authorization: ", 0) == 0)
            return Line;
    return "";
}

TEST(DigestServers, ListTheDigestFolderAndRefuseAWrongPassword) {
    struct Case {
        ServerKind Kind;
        const char* Algorithm;
    };
    for (const Case C : {Case{ServerKind::Apache, "algorithm=MD5"},
                         Case{ServerKind::Lighttpd, "algorithm=SHA-256"}}) {
        if (!DavServer::Available(C.Kind))
            continue;
        SCOPED_TRACE(DavServer::Name(C.Kind));
        TempDir Seed;
        WriteFile(Seed.File("inside.txt"), "behind digest\n");
        DavServerOptions Options;
        Options.Kind = C.Kind;
        Options.SeedDir = Seed.Path();
        DavServer Server(Options);

        TZynWebDav Dav;
        Point(Dav, Server, "/digest/");
        Dav.SetUser("alice");
        Dav.SetPassword("secret");
        Dav.Refresh();
        ASSERT_EQ(Dav.FStatusCode, 207) << Dav.FStatusLine;
        EXPECT_NE(SelectByName(Dav, "inside.txt"), nullptr) << ListedNames(Dav);
        // The first request met the challenge, the retry answered it.
        ASSERT_EQ(Dav.FEarlierHops.size(), 1u);
        EXPECT_EQ(Dav.FEarlierHops[0].Response[0].substr(9, 3), "401");
        EXPECT_NE(AuthorizationSent(Dav).find(C.Algorithm), std::string::npos)
            << AuthorizationSent(Dav);
        // The next listing, on a fresh connection as the window makes it,
        // answers the known nonce at once; a download too.
        Dav.Connect();
        Dav.Refresh();
        EXPECT_EQ(Dav.FStatusCode, 207);
        EXPECT_TRUE(Dav.FEarlierHops.empty());
        ASSERT_NE(SelectByName(Dav, "inside.txt"), nullptr);
        TempDir Local;
        EXPECT_TRUE(Dav.Download(Local.File("got.txt")));
        EXPECT_EQ(ReadFile(Local.File("got.txt")), "behind digest\n");

        // A wrong password: the 401 after at most two requests.
        TZynWebDav Wrong;
        Point(Wrong, Server, "/digest/");
        Wrong.SetUser("alice");
        Wrong.SetPassword("wrong");
        Wrong.Refresh();
        EXPECT_EQ(Wrong.FStatusCode, 401);
        EXPECT_EQ(Wrong.FEarlierHops.size(), 1u);
        EXPECT_EQ(Wrong.Count(), 0);
    }
}

TEST(ApacheRedirect, ACollectionWithoutItsSlashIsFollowedToItsListing) {
    ZYN_REQUIRE_SERVER(ServerKind::Apache);
    TempDir Seed;
    fs::create_directory(Seed.File("sub"));
    WriteFile(Seed.File("sub/in.txt"), "x");
    DavServerOptions Options;
    Options.SeedDir = Seed.Path();
    DavServer Server(Options);

    TZynWebDav Dav;
    Point(Dav, Server, "/dav/sub");
    // Not followed unless asked: the 301 names the port the Host line gave.
    Dav.Refresh();
    EXPECT_EQ(Dav.FStatusCode, 301);
    EXPECT_EQ(ResponseHeader(Dav, "Location"),
              "http://127.0.0.1:" + std::to_string(Server.Port()) + "/dav/sub/");
    EXPECT_EQ(Dav.GetPath(), "/dav/sub");

    Dav.SetFollowRedirects(true);
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207);
    EXPECT_TRUE(Dav.FRedirected);
    EXPECT_EQ(Dav.GetPath(), "/dav/sub/");
    ASSERT_GE(Dav.Count(), 2);
    EXPECT_EQ(Dav.GetResource(0)->FName, ".");
    EXPECT_NE(SelectByName(Dav, "in.txt"), nullptr) << ListedNames(Dav);
    ASSERT_EQ(Dav.FEarlierHops.size(), 1u);
    EXPECT_EQ(Dav.FEarlierHops[0].Response[0].substr(9, 3), "301");
}

TEST(ApacheIpv6, ListsOnTheIpv6LoopbackWrittenEitherWay) {
    ZYN_REQUIRE_SERVER(ServerKind::Apache);
    DavServerOptions Options;
    Options.Ipv6 = true;
    std::unique_ptr<DavServer> Server;
    try {
        Server = std::make_unique<DavServer>(Options);
    } catch (const std::runtime_error& E) {
        GTEST_SKIP() << "no IPv6 loopback here: " << E.what();
    }
    fs::create_directory(Server->DataDir() + "/sub");
    Server->AdoptDataDir();
    for (const char* Host : {"::1", "[::1]"}) {
        SCOPED_TRACE(Host);
        TZynWebDav Dav;
        Dav.SetHost(Host);
        Dav.SetPort(Server->Port());
        Dav.SetPath("/dav/");
        Dav.Connect();
        Dav.Refresh();
        ASSERT_EQ(Dav.FStatusCode, 207) << Dav.FStatusLine;
        EXPECT_EQ(Dav.FRequestHeaders[6], "Host: [::1]:" + std::to_string(Server->Port()));
        EXPECT_NE(SelectByName(Dav, "sub"), nullptr) << ListedNames(Dav);
        // Apache builds its redirect from the Host line: back to [::1].
        Dav.SetFollowRedirects(true);
        Dav.SetPath("/dav/sub");
        Dav.Refresh();
        EXPECT_EQ(Dav.FStatusCode, 207);
        ASSERT_EQ(Dav.FEarlierHops.size(), 1u);
        EXPECT_EQ(Dav.FLastUrl.Text(),
                  "http://[::1]:" + std::to_string(Server->Port()) + "/dav/sub/");
    }
    // A refused connection names the place with brackets.
    const int Closed = ClosedPort();
    TZynWebDav Dav;
    Dav.SetHost("::1");
    Dav.SetPort(Closed);
    EXPECT_EQ(ErrorOf<ESocketError>([&] { Dav.Connect(); }),
              "Connection refused ([::1]:" + std::to_string(Closed) + ")");
}

#define ZYN_REQUIRE_PROXY()                                                                        \
    do {                                                                                           \
        if (!TProxyServer::Available())                                                            \
            GTEST_SKIP() << "tinyproxy is not installed (scripts/setup.sh installs it)";           \
    } while (0)

TEST(RealProxy, CarriesPlainRequestsWithItsCredentials) {
    ZYN_REQUIRE_SERVER(ServerKind::Apache);
    ZYN_REQUIRE_PROXY();
    TempDir Seed;
    WriteFile(Seed.File("via.txt"), "through the proxy\n");
    DavServerOptions Options;
    Options.SeedDir = Seed.Path();
    DavServer Server(Options);
    TProxyServer Proxy("pete", "pw");

    TZynWebDav Dav;
    Point(Dav, Server);
    Dav.SetProxy("http://pete:pw@127.0.0.1:" + std::to_string(Proxy.Port()));
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207) << Dav.FStatusLine;
    ASSERT_NE(SelectByName(Dav, "via.txt"), nullptr) << ListedNames(Dav);
    TempDir Local;
    EXPECT_TRUE(Dav.Download(Local.File("via.txt")));
    EXPECT_EQ(ReadFile(Local.File("via.txt")), "through the proxy\n");
    EXPECT_NE(
        Proxy.Log().find("PROPFIND http://127.0.0.1:" + std::to_string(Server.Port()) + "/dav/"),
        std::string::npos)
        << Proxy.Log();

    // No proxy credentials: the proxy's own refusal. (A request with a body
    // would find the connection reset: tinyproxy closes it unread.)
    Dav.SetProxy(Proxy.Url());
    EXPECT_EQ(ErrorOf<EProtocolError>([&] { Probe(Dav); }),
              "Proxy refused the request to 127.0.0.1:" + std::to_string(Server.Port()) +
                  ": 407 Proxy Authentication Required");
}

TEST(RealProxy, TunnelsHttpsAndTheServersCertificateIsVerified) {
    ZYN_REQUIRE_TLS_SERVER(ServerKind::Apache);
    ZYN_REQUIRE_PROXY();
    DavServerOptions Options;
    Options.Tls = true;
    DavServer Server(Options);
    TProxyServer Proxy;

    TZynWebDav Dav;
    Point(Dav, Server);
    Dav.SetProxy(Proxy.Url());
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207) << Dav.FStatusLine;
    EXPECT_TRUE(Dav.Client().SecureConnected());
    // The head inside the tunnel is the one without a proxy.
    EXPECT_EQ(Dav.FRequestHeaders[0], "PROPFIND /dav/ HTTP/1.1");
    EXPECT_NE(Proxy.Log().find("CONNECT 127.0.0.1:" + std::to_string(Server.Port())),
              std::string::npos)
        << Proxy.Log();

    // A certificate the client does not trust is refused through the tunnel too.
    DavServerOptions Untrusted;
    Untrusted.Tls = true;
    Untrusted.CertFile = TestCertificates().SelfSigned.CertFile;
    Untrusted.KeyFile = TestCertificates().SelfSigned.KeyFile;
    DavServer Other(Untrusted);
    TZynWebDav Wary;
    Wary.SetHost("127.0.0.1");
    Wary.SetPort(Other.Port());
    Wary.SetSecure(true);
    Wary.SetCaFile(TestCertificates().CaFile);
    Wary.SetProxy(Proxy.Url());
    EXPECT_THROW(Wary.Connect(), ECertificateError);

    // A tunnel to where nothing listens: the proxy's refusal names the server.
    TZynWebDav Nowhere;
    Nowhere.SetHost("127.0.0.1");
    const int Closed = ClosedPort();
    Nowhere.SetPort(Closed);
    Nowhere.SetSecure(true);
    Nowhere.SetProxy(Proxy.Url());
    const std::string Error = ErrorOf<ESocketError>([&] { Nowhere.Connect(); });
    EXPECT_EQ(
        Error.rfind("Proxy refused the tunnel to 127.0.0.1:" + std::to_string(Closed) + ": 5", 0),
        0u)
        << Error;
}

} // namespace
} // namespace zyn::test
