// The server report against the real servers: its findings as data, each
// tied to its exchange in the log, and nothing written on the server.
#include "webdav/ServerReport.h"
#include "tests/interop/InteropSupport.h"
#include "webdav/ExchangeLog.h"

#include <filesystem>
#include <map>
#include <optional>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

// Runs the server report against real servers and compares its findings with what each server is
// known to offer. ByTopic turns the list of findings into a map, so that a test can pick one by
// name. The parameterized test also takes a snapshot of the data folder before and after the
// report and goes through the exchange log, to show that the report only reads. Two further tests
// cover what needs other settings: the lock timeout, which takes a real lock, and the TLS details.
std::map<std::string, TReportFinding> ByTopic(const std::vector<TReportFinding>& Findings) {
    std::map<std::string, TReportFinding> out;
    for (const auto& f : Findings)
        out[f.Topic] = f;
    return out;
}

// Every file and folder under Dir with its size, to tell whether anything changed.
std::map<std::string, std::uintmax_t> Tree(const std::string& Dir) {
    std::map<std::string, std::uintmax_t> out;
    // Folders count as 0, so a new, removed or renamed entry shows up through its path and a
    // changed file through its size.
    for (const auto& e : fs::recursive_directory_iterator(Dir))
        out[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
    return out;
}

struct TCase {
    ServerKind Kind;
    const char* Classes;  // what the DAV finding starts with
    const char* Locks;    // the lock support finding
    const char* Redirect; // how the redirect finding starts
};

class ServerReportOn : public ::testing::TestWithParam<TCase> {};

TEST_P(ServerReportOn, FindsWhatTheServerOffersAndWritesNothing) {
    const TCase& c = GetParam();
    ZYN_REQUIRE_SERVER(c.Kind);
    DavServerOptions options;
    options.Kind = c.Kind;
    DavServer server(options);
    // The file is in place before the snapshot below, so any difference found later comes from the
    // report.
    WriteFile(server.DataDir() + "/f.txt", "f");
    server.AdoptDataDir();
    const auto before = Tree(server.DataDir());

    TZynWebDav dav;
    TExchangeLog log;
    dav.SetExchangeLog(&log);
    Point(dav, server);
    const auto findings = ServerReport(dav, "/dav/");
    // The log is declared after the client and so destroyed before it; the client must not keep
    // pointing to it.
    dav.SetExchangeLog(nullptr);
    for (const auto& f : findings)
        std::printf("%-28s %s\n", f.Topic.c_str(), f.Finding.c_str());
    auto by = ByTopic(findings);
    // Counted in the list, not in the map, where two findings of the same topic would fall
    // together.
    ASSERT_EQ(findings.size(), 11U);
    EXPECT_EQ(findings.front().Topic, ReportTopic::Server);
    // A topic that is missing gives an empty finding through operator[], so the check fails with a
    // message and does not stop the test.
    EXPECT_EQ(by[ReportTopic::Classes].Finding.rfind(c.Classes, 0), 0U)
        << by[ReportTopic::Classes].Finding;
    EXPECT_EQ(by[ReportTopic::Locking].Finding, c.Locks);
    EXPECT_EQ(by[ReportTopic::Redirect].Finding.rfind(c.Redirect, 0), 0U)
        << by[ReportTopic::Redirect].Finding;
    EXPECT_EQ(by[ReportTopic::Authentication].Finding, "No login asked for at /dav/");
    EXPECT_EQ(by[ReportTopic::Connection].Finding, "Plain HTTP: nothing is encrypted");
    EXPECT_NE(by[ReportTopic::AllProp].Finding.find("getlastmodified"), std::string::npos)
        << by[ReportTopic::AllProp].Finding;
    // Learning the timeout would mean taking a lock, which the report leaves alone unless it is
    // told otherwise.
    EXPECT_EQ(by[ReportTopic::LockTimeout].Finding.rfind("Not asked", 0), 0U);
    // Each finding from an exchange names one the log holds, and only safe
    // methods were sent.
    for (const auto& f : findings) {
        // 0 marks a finding that does not come from an exchange, so there is nothing to look up.
        if (f.Exchange == 0)
            continue;
        TExchangeRecord r;
        EXPECT_TRUE(log.Find(f.Exchange, r)) << f.Topic;
    }
    for (const auto& r : log.Records())
        EXPECT_TRUE(r.Method == "OPTIONS" || r.Method == "PROPFIND") << r.Method;
    EXPECT_EQ(Tree(server.DataDir()), before);
}

// The servers differ in how they treat /dav without its slash: Apache redirects, while the other
// two answer with an error status. The last argument names each test after its server.
INSTANTIATE_TEST_SUITE_P(
    Servers, ServerReportOn,
    ::testing::Values(TCase{ServerKind::Apache, "1,2",
                            "Locks offered: exclusive write, shared write",
                            "/dav is redirected: HTTP/1.1 301"},
                      TCase{ServerKind::Lighttpd, "1,2,3",
                            "Locks offered: exclusive write, shared write",
                            "/dav is not redirected: HTTP/1.1 404"},
                      TCase{ServerKind::Nginx, "2", "Locks offered: exclusive write",
                            "/dav is not redirected: HTTP/1.1 405"}),
    [](const auto& Info) { return std::string(DavServer::Name(Info.param.Kind)); });

TEST(ServerReport, LearnsTheLockTimeoutOnlyWhenToldAndReleasesTheLock) {
    ZYN_REQUIRE_SERVER(ServerKind::Apache);
    DavServer server(DavServerOptions{});
    TZynWebDav dav;
    Point(dav, server, "/auth/", server.AuthPort());
    dav.SetUser("alice");
    dav.SetPassword("secret");
    // The true allows the report to take a lock. The map is const here, so the checks use at(),
    // which throws if a topic is missing.
    const auto by = ByTopic(ServerReport(dav, "/auth/", {true}));
    for (const auto& [topic, f] : by)
        std::printf("%-28s %s\n", topic.c_str(), f.Finding.c_str());
    EXPECT_EQ(by.at(ReportTopic::LockTimeout).Finding,
              "Infinite (asked for Infinite, Second-4100000000); the lock was released at once");
    EXPECT_EQ(by.at(ReportTopic::Authentication).Finding.rfind("Login asked for: Basic", 0), 0U)
        << by.at(ReportTopic::Authentication).Finding;
    // No lock is left behind: a listing shows none.
    Probe(dav, "/auth/");
    // Probe asks the server anew, and a lock still held would be listed in its answer together
    // with its token.
    EXPECT_EQ(dav.FResponseBody.DataString().find("locktoken"), std::string::npos);
}

} // namespace
} // namespace zyn::test

namespace zyn::test {
namespace {

TEST(ServerReport, NamesTheTlsVersionCipherAndCertificate) {
    ZYN_REQUIRE_TLS_SERVER(ServerKind::Apache);
    DavServerOptions options;
    options.Tls = true;
    DavServer server(options);
    TZynWebDav dav;
    Point(dav, server);
    const auto by = ByTopic(ServerReport(dav, "/dav/"));
    const std::string& security = by.at(ReportTopic::Connection).Finding;
    // Only the start is compared, as the exact version depends on what client and server agree on.
    EXPECT_EQ(security.rfind("TLSv1.", 0), 0U) << security;
    EXPECT_NE(security.find(", cipher "), std::string::npos) << security;
    // The fingerprint comes from the test server itself, so this shows that the report describes
    // the certificate actually presented.
    EXPECT_NE(security.find("SHA-256 " + server.Fingerprint()), std::string::npos) << security;
    EXPECT_EQ(by.at(ReportTopic::Classes).Finding.rfind("1,2", 0), 0U);
}

} // namespace
} // namespace zyn::test
