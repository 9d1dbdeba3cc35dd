// The HTTP proxy: its address, the choice from the environment, and the
// framing a scripted proxy receives (the whole URL on the request line, the
// proxy's credentials, the CONNECT of a tunnel) with its refusals.
#include "ExchangeFixture.h"

#include "platform/HttpProxy.h"

#include <map>

namespace zyn::test {
namespace {

TEST(ProxyAddress, IsReadAsUsersWriteIt) {
    struct Case {
        const char* Text;
        const char* Host;
        std::int32_t Port;
        const char* User;
        const char* Password;
    };
    const Case cases[] = {
        {"http://proxy.example.org:3128", "proxy.example.org", 3128, "", ""},
        {"http://proxy.example.org:3128/", "proxy.example.org", 3128, "", ""},
        {"proxy.example.org:8080", "proxy.example.org", 8080, "", ""},
        {"HTTP://proxy.example.org", "proxy.example.org", 1080, "", ""},
        {"http://bob:s%40cret@10.0.0.1:3128", "10.0.0.1", 3128, "bob", "s@cret"},
        {"http://bob@[::1]:3128", "::1", 3128, "bob", ""},
        {"  http://[fe80::2]  ", "fe80::2", 1080, "", ""},
        {"", "", 0, "", ""},
    };
    for (const auto& c : cases) {
        const TProxySetting p = ParseProxy(c.Text);
        EXPECT_EQ(p.Host, c.Host) << c.Text;
        EXPECT_EQ(p.Port, c.Port) << c.Text;
        EXPECT_EQ(p.User, c.User) << c.Text;
        EXPECT_EQ(p.Password, c.Password) << c.Text;
    }
    for (const char* bad : {"https://proxy:3128", "socks5://proxy:1080", "http://proxy:0",
                            "http://proxy:65536", "http://proxy:port", "http://:3128",
                            "http://proxy:3128/path", "http://[::1", "http://proxy:"})
        EXPECT_EQ(ErrorOf<ERequestError>([&] { ParseProxy(bad); }),
                  "Invalid proxy address: \"" + std::string(bad) + "\"")
            << bad;
    // The user information, password and all, stays out of the message.
    EXPECT_EQ(ErrorOf<ERequestError>([] { ParseProxy("http://bob:s3cret@proxy:99999"); }),
              "Invalid proxy address: \"http://****@proxy:99999\"");
}

TEST(ProxyAddress, ComesFromTheEnvironmentUnlessNoProxyNamesTheHost) {
    struct Case {
        std::map<std::string, std::string> Env;
        bool Secure;
        const char* Host;
        std::int32_t Port;
        const char* Proxy;
    };
    const std::map<std::string, std::string> both = {{"http_proxy", "http://plain:1"},
                                                     {"https_proxy", "http://secure:2"}};
    auto with = [&](std::map<std::string, std::string> Extra) {
        auto env = both;
        env.insert(Extra.begin(), Extra.end());
        return env;
    };
    const Case cases[] = {
        {both, false, "dav.example.org", 80, "http://plain:1"},
        {both, true, "dav.example.org", 443, "http://secure:2"},
        {{{"HTTPS_PROXY", "http://upper:3"}}, true, "h", 443, "http://upper:3"},
        {{{"HTTP_PROXY", "http://upper:3"}}, false, "h", 80, "http://upper:3"},
        // A CGI environment's HTTP_PROXY comes from a request header.
        {{{"HTTP_PROXY", "http://evil:3"}, {"REQUEST_METHOD", "GET"}}, false, "h", 80, ""},
        {{{"https_proxy", "http://secure:2"}}, false, "h", 80, ""},
        {with({{"no_proxy", "localhost,.example.org"}}), false, "dav.example.org", 80, ""},
        {with({{"no_proxy", "example.org"}}), true, "a.b.EXAMPLE.org", 443, ""},
        {with({{"no_proxy", "example.org"}}), false, "badexample.org", 80, "http://plain:1"},
        {with({{"NO_PROXY", "*"}}), false, "anything", 80, ""},
        {with({{"no_proxy", "10.0.0.7 fe80::7"}}), false, "[fe80::7]", 8080, ""},
        {with({{"no_proxy", "[fe80::7]:8080"}}), false, "fe80::7", 8080, ""},
        {with({{"no_proxy", "[fe80::7]:8080"}}), false, "fe80::7", 80, "http://plain:1"},
        {with({{"no_proxy", "dav.example.org:8080"}}), false, "dav.example.org", 80,
         "http://plain:1"},
        {with({{"no_proxy", "dav.example.org:8080"}}), false, "dav.example.org", 8080, ""},
        {{}, false, "h", 80, ""},
        // The loopback host never goes through a proxy.
        {both, false, "localhost", 80, ""},
        {both, false, "127.0.0.1", 8080, ""},
        {both, true, "[::1]", 443, ""},
        {both, false, "127.example.org", 80, "http://plain:1"},
    };
    for (const auto& c : cases) {
        const std::string got = ProxyFromEnvironment(c.Secure, c.Host, c.Port, [&](const char* N) {
            auto it = c.Env.find(N);
            return it == c.Env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(got, c.Proxy) << c.Host << ":" << c.Port;
    }
}

class ProxyExchangeTest : public ExchangeTest {
protected:
    // The scripted server plays the proxy; the configured server is far away.
    void ServeAsProxy(std::vector<TScriptedAnswer> Script, const std::string& UserInfo = "") {
        Serve(std::move(Script));
        Dav.SetHost("dav.example.org");
        Dav.SetPort(8080);
        Dav.SetProxy("http://" + UserInfo + "127.0.0.1:" + std::to_string(Server->Port()));
    }
};

TEST_F(ProxyExchangeTest, PlainRequestsNameTheWholeUrlAndCarryTheProxysCredentials) {
    ServeAsProxy({Answer(OkAnswer), Answer(OkAnswer)}, "pete:pw@");
    Dav.SetUser("alice");
    Dav.SetPassword("secret");
    Run(dmGET, "/dav/f");
    EXPECT_EQ(Dav.FStatusCode, 200);
    ASSERT_TRUE(Server->WaitForRequests(1));
    EXPECT_EQ(Server->Requests()[0], "GET http://dav.example.org:8080/dav/f HTTP/1.1\r\n" +
                                         FixedLines +
                                         "Host: dav.example.org:8080\r\n"
                                         "Authorization: Basic YWxpY2U6c2VjcmV0\r\n"
                                         "Proxy-Authorization: Basic cGV0ZTpwdw==\r\n"
                                         "Content-Length: 0\r\n\r\n");
    // The buffers show what went out.
    EXPECT_EQ(Dav.FRequestHeaders[0], "GET http://dav.example.org:8080/dav/f HTTP/1.1");
    // Without proxy credentials no Proxy-Authorization line.
    Dav.SetProxy("http://127.0.0.1:" + std::to_string(Server->Port()));
    Dav.SetUser("");
    Run(dmGET, "/dav/g");
    ASSERT_TRUE(Server->WaitForRequests(2));
    EXPECT_EQ(Server->Requests()[1], "GET http://dav.example.org:8080/dav/g HTTP/1.1\r\n" +
                                         FixedLines +
                                         "Host: dav.example.org:8080\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(ProxyExchangeTest, A407OfThePlainProxyIsAClearError) {
    ServeAsProxy({Answer("HTTP/1.1 407 Proxy Authentication Required\r\n"
                         "Proxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 0\r\n\r\n")});
    EXPECT_EQ(ErrorOf<EProtocolError>([&] { Run(); }),
              "Proxy refused the request to dav.example.org:8080: 407 Proxy Authentication "
              "Required");
    EXPECT_EQ(Dav.FStatusCode, 407);
}

TEST_F(ProxyExchangeTest, HttpsAsksForATunnelAndARefusalNamesTheServer) {
    struct Case {
        const char* Answer;
        const char* Shown;
    };
    const Case cases[] = {
        {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", "403 Forbidden"},
        {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
         "realm=\"p\"\r\nContent-Length: 0\r\n\r\n",
         "407 Proxy Authentication Required"},
        {"HTTP/1.0 502 Bad Gateway\r\n\r\n", "502 Bad Gateway"},
        {"SSH-2.0-OpenSSH\r\n\r\n", "no HTTP answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shown);
        ServeAsProxy({Answer(c.Answer)}, "pete:pw@");
        Dav.SetSecure(true);
        Dav.SetPort(443);
        EXPECT_EQ(ErrorOf<ESocketError>([&] { Dav.Connect(); }),
                  std::string("Proxy refused the tunnel to dav.example.org:443: ") + c.Shown);
        EXPECT_FALSE(Dav.Client().Connected());
        ASSERT_TRUE(Server->WaitForRequests(1));
        EXPECT_EQ(Server->Requests()[0], "CONNECT dav.example.org:443 HTTP/1.1\r\n"
                                         "Host: dav.example.org:443\r\n"
                                         "Proxy-Authorization: Basic cGV0ZTpwdw==\r\n\r\n");
    }
}

TEST_F(ProxyExchangeTest, AKeptProxyConnectionFoundClosedIsReplacedOnce) {
    // Proxies such as tinyproxy close after each answer without a word.
    ServeAsProxy({Answer(OkAnswer), Answer("").Then(enClose), Answer(OkAnswer),
                  Answer("").Then(enClose), Answer("").Then(enClose)});
    Run();
    EXPECT_EQ(TryRun(), "");
    EXPECT_EQ(Dav.FStatusCode, 200);
    ASSERT_TRUE(Server->WaitForRequests(3));
    EXPECT_EQ(Server->Requests()[1], Server->Requests()[2]);
    // Only once, and never on a connection just opened.
    EXPECT_EQ(TryRun(), "Connection closed by the server (proxy 127.0.0.1:" +
                            std::to_string(Server->Port()) + ")");
    ASSERT_TRUE(Server->WaitForRequests(5));
    EXPECT_EQ(Server->Requests().size(), 5u);
    // Without a proxy a closed connection ends the exchange as before.
    Serve({Answer(OkAnswer), Answer("").Then(enClose), Answer(OkAnswer)});
    Dav.SetProxy("");
    Run();
    EXPECT_NE(TryRun(), "");
    ASSERT_TRUE(Server->WaitForRequests(2));
    EXPECT_EQ(Server->Requests().size(), 2u);
}

TEST_F(ProxyExchangeTest, AProxyThatIsNotThereIsNamedInTheError) {
    Serve({});
    const int closed = ClosedPort();
    Dav.SetHost("dav.example.org");
    Dav.SetProxy("127.0.0.1:" + std::to_string(closed));
    EXPECT_EQ(ErrorOf<ESocketError>([&] { Dav.Connect(); }),
              "Connection refused (proxy 127.0.0.1:" + std::to_string(closed) + ")");
}

} // namespace
} // namespace zyn::test
