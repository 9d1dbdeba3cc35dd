// The kept-alive connection on each server: an exchange after the server
// closed the idle connection, and a long run of exchanges on one connection
// (Apache ends a connection after 100 further requests and says so); over
// TLS as well on Apache and nginx, where the same connections must serve.
#include "tests/interop/InteropSupport.h"

#include "platform/TcpClient.h"

#include <optional>

namespace zyn::test {
namespace {

struct TKeepAlive {
    ServerKind Kind;
    // How long the test waits for the server to close an idle connection.
    // The launcher sets 1 s where the server lets it; rclone always waits 60 s.
    int IdleCloseWithinSeconds;
    // Connections that 120 exchanges in a row take.
    std::size_t ConnectionsFor120;
    bool Tls = false;
};

// clang-format off
const TKeepAlive Servers[] = {
    {ServerKind::Apache, 15,
     2}, // MaxKeepAliveRequests 100: 101 answers, the last with "Connection: close"
    {ServerKind::Lighttpd, 15, 1}, // 1000 per connection
    {ServerKind::Nginx, 15, 1},    // keepalive_requests 1000
    {ServerKind::Rclone, 90, 1},   // no limit; idle close after 60 s, not configurable
    {ServerKind::NodeDav, 15, 1},  // no limit
    {ServerKind::Apache, 15, 2, true},
    {ServerKind::Nginx, 15, 1, true},
};
// clang-format on

void PrintTo(const TKeepAlive& K, std::ostream* Out) {
    *Out << DavServer::Name(K.Kind) << (K.Tls ? " over TLS" : "");
}

class KeepAlive : public ::testing::TestWithParam<TKeepAlive> {
protected:
    void SetUp() override {
        ZYN_REQUIRE_SERVER(GetParam().Kind);
        if (GetParam().Tls)
            ZYN_REQUIRE_TLS_SERVER(GetParam().Kind);
        DavServerOptions Options;
        Options.Kind = GetParam().Kind;
        Options.KeepAliveTimeout = 1;
        Options.Tls = GetParam().Tls;
        Server.emplace(Options);
        Point(Dav, *Server);
    }

    std::optional<DavServer> Server;
    TZynWebDav Dav;
};

TEST_P(KeepAlive, ExchangeAfterIdleCloseSucceeds) {
    Probe(Dav);
    ASSERT_EQ(Dav.FStatusCode, 207);
    const auto First = ClientPortsTo(Dav);
    ASSERT_EQ(First.size(), 1u);
    ASSERT_TRUE(WaitForServerClose(Dav, GetParam().IdleCloseWithinSeconds))
        << DavServer::Name(GetParam().Kind) << " kept the idle connection open";

    Exchange(Dav, dmPROPFIND, "/dav/", {"Depth: 1"}, AllPropBody);
    EXPECT_EQ(Dav.FStatusCode, 207);
    const auto Second = ClientPortsTo(Dav);
    EXPECT_EQ(Second.size(), 1u);
    EXPECT_NE(Second, First) << "the exchange did not run on a new connection";
}

TEST_P(KeepAlive, HundredAndTwentyExchangesInARow) {
    std::set<int> Ports;
    for (int I = 0; I < 120; ++I) {
        Probe(Dav);
        ASSERT_EQ(Dav.FStatusCode, 207) << "exchange " << I;
        auto Now = ClientPortsTo(Dav);
        Ports.insert(Now.begin(), Now.end());
    }
    EXPECT_EQ(Ports.size(), GetParam().ConnectionsFor120);
}

INSTANTIATE_TEST_SUITE_P(Servers, KeepAlive, ::testing::ValuesIn(Servers), [](const auto& Info) {
    return std::string(DavServer::Name(Info.param.Kind)) + (Info.param.Tls ? "_tls" : "");
});

} // namespace
} // namespace zyn::test
