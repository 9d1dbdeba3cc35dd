// Curl commands of the client's own exchanges with Apache, run by the test:
// each must get the status and the body the client got.
#include "tests/interop/InteropSupport.h"
#include "webdav/CurlCommand.h"
#include "webdav/ExchangeLog.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace zyn::test {
namespace {

// Status stays 0 when curl could not be started or printed an error before the code.
struct TCurlRun {
    int Status = 0;
    std::string Body;
    std::string Output; // what curl said besides
};

TCurlRun RunCurl(const std::string& Command, const TempDir& Dir) {
    const std::string out = Dir.File("curl-body");
    // Otherwise a run that writes no file would seem to have got the body of the run before.
    std::remove(out.c_str());
    // The body goes to the file, so the output holds just the status code, with curl's error text
    // in front when there is any. The whole line is read by the shell, hence the quoted path.
    const std::string line = Command + " -s -S -o " + ShellQuoted(out) + " -w '%{http_code}' 2>&1";
    TCurlRun run;
    if (FILE* p = ::popen(line.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            run.Output.append(buf, n);
        ::pclose(p);
    }
    // atoi takes the leading digits: "200" gives 200, while an error text in front gives 0, which
    // matches no answered exchange.
    run.Status = std::atoi(run.Output.c_str());
    // Without a file the body stays empty, and the comparison of the status tells what happened.
    try {
        run.Body = ReadFile(out);
    } catch (const std::exception&) {
    }
    return run;
}

class CurlAgainstApache : public ::testing::Test {
protected:
    void SetUp() override {
        ZYN_REQUIRE_SERVER(ServerKind::Apache);
        if (std::system("curl --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "curl is not installed";
        Server.emplace(DavServerOptions{});
        // The quote, the dollar sign and the double quotes in the name each mean something to a
        // shell, so the command must quote them all.
        WriteFile(Server->DataDir() + "/it's $HOME \"q\".txt", "awkward\n");
        WriteFile(Server->DataDir() + "/f.txt", "plain\n");
        Server->AdoptDataDir();
        // The commands have to log in by themselves, which they could not do from masked
        // credentials.
        Log.KeepCredentials = true;
        Dav.SetExchangeLog(&Log);
        Point(Dav, *Server);
    }
    void TearDown() override { Dav.SetExchangeLog(nullptr); }

    // Optional, so that a skipped test starts no server.
    std::optional<DavServer> Server;
    TExchangeLog Log;
    TZynWebDav Dav;
    TempDir Local;
};

TEST_F(CurlAgainstApache, EachCommandGetsTheAnswerTheClientGot) {
    const std::string propertyUpdate =
        "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:z\">"
        "<D:set><D:prop><Z:note>it's $HOME</Z:note></D:prop></D:set></D:propertyupdate>";
    const std::string bodyFile = Local.File("put body.txt");
    WriteFile(bodyFile, "new 'content' $x\n");
    struct Case {
        std::string Method, Target;
        std::vector<std::string> Headers;
        std::string Body;
        std::string BodyFile;
        bool CompareBody = true;
    };
    // These headers come first in each request; with() appends those of the case.
    const std::vector<std::string> fixed = {"Accept: */*", "User-Agent: ZynWebDAV/1.0"};
    auto with = [&](std::vector<std::string> More) {
        std::vector<std::string> all = fixed;
        all.insert(all.end(), More.begin(), More.end());
        return all;
    };
    const Case cases[] = {
        {"PROPFIND", "/dav/", with({"Depth: 1", "Content-Type: text/xml"}), AllPropBody, ""},
        {"GET", "/dav/it's%20$HOME%20%22q%22.txt", with({}), "", ""},
        {"HEAD", "/dav/f.txt", with({}), "", "", false},
        {"OPTIONS", "/dav/", with({}), "", ""},
        {"PROPPATCH", "/dav/f.txt", with({"Content-Type: text/xml"}), propertyUpdate, ""},
        {"GET", "/auth/f.txt", with({"Authorization: Basic ********"}), "", ""},
        {"GET", "/dav/missing", with({}), "", ""},
        // Digest: the command answers the challenge as the client did.
        {"GET", "/digest/f.txt", with({}), "", ""},
        // Replacing a file answers the same each time.
        {"PUT", "/dav/f.txt", with({"Content-Type: text/plain"}), ReadFile(bodyFile), bodyFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Method + " " + c.Target);
        // rfind with position 0 tests whether the target starts with the prefix. Other targets get
        // an empty user and password, which also undoes the login of an earlier case.
        const bool login = c.Target.rfind("/auth/", 0) == 0 || c.Target.rfind("/digest/", 0) == 0;
        Dav.SetUser(login ? "alice" : "");
        Dav.SetPassword(login ? "secret" : "");
        Dav.SendRequest(c.Method, c.Target, c.Headers, c.Body);
        // The newest record: after a digest challenge it is the exchange that was finally
        // answered.
        const TExchangeRecord r = Log.Records().back();
        ASSERT_EQ(r.Outcome, roAnswered);
        const std::string command = CurlCommand(r, true, c.BodyFile);
        const TCurlRun run = RunCurl(command, Local);
        EXPECT_EQ(run.Status, r.StatusCode) << command << "\n" << run.Output;
        if (c.CompareBody) {
            // Holds only while the record has the whole body, so the answers used here must stay
            // short.
            EXPECT_EQ(run.Body, r.ResponseBodyStart) << command;
        }
        // Client and curl could agree on a refusal too; this makes sure that the login worked.
        EXPECT_NE(r.StatusCode, 401);
    }
    // Curl wrote last, so its command must have sent the quotes and the $x of the file unchanged.
    EXPECT_EQ(ReadFile(Server->DataDir() + "/f.txt"), ReadFile(bodyFile));
}

} // namespace
} // namespace zyn::test
