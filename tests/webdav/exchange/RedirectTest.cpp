// Redirects: which status and method are followed and how, where a Location
// points, credentials kept to the first origin, https to http refused, the
// hop limit, the listing's landing, and the earlier hops kept for showing.
#include "ExchangeFixture.h"

#include "platform/Streams.h"
#include "tests/support/TestCertificates.h"
#include "webdav/ElementSearch.h"
#include "webdav/Redirects.h"

#include <fstream>

namespace zyn::test {
namespace {

// Drives the client against scripted local servers that answer with 3xx, then compares the
// requests they recorded with the state the client keeps. The two RedirectRules tests call
// RedirectMethod and ResolveLocation directly, without a server; the others run whole exchanges.
// Those go in a fixed order: script the answers, set the client up, run, wait for the expected
// number of requests, and only then read the record. The small helpers build a redirect answer and
// pick a recorded request apart.
std::string Redirect(int Status, const std::string& Location) {
    return Http(std::to_string(Status) + " Moved", "moved", "Location: " + Location + "\r\n");
}

// The request line and the body of a recorded request.
std::string LineOf(const std::string& Request) {
    return Request.substr(0, Request.find("\r\n"));
}
std::string BodyOf(const std::string& Request) {
    return Request.substr(Request.find("\r\n\r\n") + 4);
}
// The CR LF put before the prefix ties the match to the start of a line. The request line has no
// line break before it, so it is not found this way.
bool HasLine(const std::string& Request, const std::string& Prefix) {
    return Request.find("\r\n" + Prefix) != std::string::npos;
}

// In the table 307 and 308 keep the method, 301 and 302 carry on only PROPFIND and GET, and 303
// turns those two into a GET. A write such as PUT answered by 301 gives an empty method and is not
// repeated elsewhere. 300, 304, 305 and 200 are not followed even for a GET.
TEST(RedirectRules, EachStatusAndMethod) {
    struct Case {
        int Status;
        const char* Method;
        const char* Next; // "" when not followed
    };
    const Case cases[] = {
        {301, "PROPFIND", "PROPFIND"},
        {302, "PROPFIND", "PROPFIND"},
        {303, "PROPFIND", "GET"},
        {307, "PROPFIND", "PROPFIND"},
        {308, "PROPFIND", "PROPFIND"},
        {301, "GET", "GET"},
        {302, "GET", "GET"},
        {303, "GET", "GET"},
        {307, "GET", "GET"},
        {308, "GET", "GET"},
        {301, "PUT", ""},
        {302, "PUT", ""},
        {303, "PUT", ""},
        {307, "PUT", "PUT"},
        {308, "PUT", "PUT"},
        {301, "MKCOL", ""},
        {307, "MKCOL", "MKCOL"},
        {302, "DELETE", ""},
        {308, "DELETE", "DELETE"},
        {301, "LOCK", ""},
        {307, "LOCK", "LOCK"},
        {303, "UNLOCK", ""},
        {308, "UNLOCK", "UNLOCK"},
        {300, "GET", ""},
        {304, "GET", ""},
        {305, "GET", ""},
        {200, "GET", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedirectMethod(c.Status, c.Method), c.Next) << c.Status << " " << c.Method;
}

TEST(RedirectRules, LocationsResolveAgainstTheRequestUrl) {
    // The base has a port, a directory, a file name and a query, so the result shows which parts a
    // location keeps or replaces. A bare name replaces "file?x=1" and keeps /dav/sub/.
    const TRequestUrl base{false, "dav.example.org", 8080, "/dav/sub/file?x=1"};
    struct Case {
        const char* Location;
        const char* Url;
    };
    // A path, a name or a query keeps host and port 8080, while "//mirror.example.org/m/" keeps
    // only the scheme. Surplus ".." steps stop at the root: four of them from /dav/sub/ still give
    // /top. Fragment, user name, password and surrounding blanks are dropped, and a URL without a
    // path gets "/".
    const Case cases[] = {
        {"/dav/other/", "http://dav.example.org:8080/dav/other/"},
        {"next", "http://dav.example.org:8080/dav/sub/next"},
        {"../up/", "http://dav.example.org:8080/dav/up/"},
        {"./a/../b", "http://dav.example.org:8080/dav/sub/b"},
        {"../../../../top", "http://dav.example.org:8080/top"},
        {"?y=2", "http://dav.example.org:8080/dav/sub/file?y=2"},
        {"x#part", "http://dav.example.org:8080/dav/sub/x"},
        {"//mirror.example.org/m/", "http://mirror.example.org/m/"},
        {"http://dav.example.org:8080/dav/sub/", "http://dav.example.org:8080/dav/sub/"},
        {"HTTPS://dav.example.org/dav/", "https://dav.example.org/dav/"},
        {"https://[::1]:8443", "https://[::1]:8443/"},
        {"http://user:pw@h.example/p", "http://h.example/p"},
        {"  /padded  ", "http://dav.example.org:8080/padded"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveLocation(base, c.Location).Text(), c.Url) << c.Location;
    // These throw instead of resolving: an empty location or a fragment alone, another scheme than
    // http or https, no host, a port too large or not a number, an unclosed bracket, a line break.
    // The message quotes the location just as it came.
    for (const char* bad : {"", "#only", "ftp://h/x", "mailto:a@b", "http:///x", "http://h:99999/",
                            "http://[::1/x", "http://h:8x/", "/a\r\nX: y"})
        EXPECT_EQ(ErrorOf<EProtocolError>([&] { ResolveLocation(base, bad); }),
                  "Redirect to an unusable location: \"" + std::string(bad) + "\"")
            << bad;
}

// Each case runs twice, with following off and on. With it off, the 3xx and its own body are the
// final answer, even where the rules would allow a second request.
TEST_F(ExchangeTest, RedirectsAreFollowedOnlyWhenAskedAndAsTheRulesSay) {
    struct Case {
        int Status;
        TDAVMethod Method;
        bool Followed;
        const char* Next;
    };
    const Case cases[] = {
        {301, dmGET, true, "GET"},
        {303, dmPROPFIND, true, "GET"},
        {307, dmPUT, true, "PUT"},
        {308, dmLOCK, true, "LOCK"},
        {301, dmPUT, false, ""},
        {302, dmDELETE, false, ""},
        {301, dmPROPFIND, true, "PROPFIND"},
    };
    for (const bool follow : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.Status) + " " + std::string(DAVMethodNames[c.Method]) +
                         (follow ? " followed" : ""));
            Serve({Answer(Redirect(c.Status, "/dav/b")), Answer(OkAnswer)});
            Dav.SetFollowRedirects(follow);
            Dav.PrepareRequest(c.Method, "/dav/a");
            Dav.FRequestBody.Write(std::string_view("data"));
            Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
            const bool followed = follow && c.Followed;
            EXPECT_EQ(Dav.FStatusCode, followed ? 200 : c.Status);
            EXPECT_EQ(Dav.FResponseBody.DataString(), followed ? "ok" : "moved");
            EXPECT_EQ(Dav.FRedirected, followed);
            ASSERT_TRUE(Server->WaitForRequests(followed ? 2 : 1));
            const auto requests = Server->Requests();
            ASSERT_EQ(requests.size(), followed ? 2u : 1u);
            EXPECT_EQ(BodyOf(requests[0]), "data");
            if (!followed)
                continue;
            EXPECT_EQ(LineOf(requests[1]), c.Next + std::string(" /dav/b HTTP/1.1"));
            // 303 turns the request into a GET without a body; 307 and 308
            // send the same body again.
            const bool keepsBody = std::string(c.Next) == DAVMethodNames[c.Method];
            // A kept method means a kept body. In the row {303, dmPROPFIND} the next method is
            // GET, so "data" and its Content-Type line are dropped; in {301, dmPROPFIND} the
            // method stays and the body goes out a second time.
            EXPECT_EQ(BodyOf(requests[1]), keepsBody ? "data" : "");
            EXPECT_EQ(HasLine(requests[1], "Content-Type:"), keepsBody);
            // The earlier hop stays for showing; the last is in the buffers.
            ASSERT_EQ(Dav.FEarlierHops.size(), 1u);
            // The kept hop holds the heads of both directions, so /dav/a and its 3xx can still be
            // shown after FRequestHeaders has been filled anew for /dav/b.
            EXPECT_EQ(Dav.FEarlierHops[0].Request[0],
                      std::string(DAVMethodNames[c.Method]) + " /dav/a HTTP/1.1");
            EXPECT_EQ(Dav.FEarlierHops[0].Response[0],
                      "HTTP/1.1 " + std::to_string(c.Status) + " Moved");
            EXPECT_EQ(Dav.FRequestHeaders[0], requests[1].substr(0, requests[1].find("\r\n")));
            EXPECT_EQ(Dav.FLastUrl.Target, "/dav/b");
        }
}

TEST_F(ExchangeTest, AnUploadFollowingA307ReadsItsFileAgain) {
    TempDir dir;
    const std::string file = dir.File("up.bin");
    const std::string content = Repeat("0123456789abcdef", 20000);
    WriteFile(file, content);
    Serve({Answer(Redirect(307, "/dav/b/up.bin")), Answer(OkAnswer)});
    Dav.SetFollowRedirects(true);
    Dav.PrepareRequest(dmPUT, "/dav/up.bin");
    TFileStream in(file, TFileStream::fmOpenRead);
    // The first request leaves the stream at its end. The file has to be read again from byte 0
    // for the second one, or /dav/b/up.bin would receive no content.
    Dav.Execute(in, Dav.FResponseBody);
    EXPECT_EQ(Dav.FStatusCode, 200);
    ASSERT_TRUE(Server->WaitForRequests(2));
    EXPECT_EQ(BodyOf(Server->Requests()[0]), content);
    EXPECT_EQ(BodyOf(Server->Requests()[1]), content);
}

TEST_F(ExchangeTest, CredentialsGoOnlyToTheFirstOrigin) {
    // The chain is /dav/a, then /dav/same on the first server, then /elsewhere and /back on the
    // other. The other server has to exist first because its port goes into a Location that the
    // first one sends.
    TScriptedServer other({Answer(Redirect(302, "/back")), Answer(OkAnswer)});
    const std::string otherUrl = "http://127.0.0.1:" + std::to_string(other.Port());
    Serve({Answer(Redirect(301, "/dav/same")), Answer(Redirect(302, otherUrl + "/elsewhere")),
           Answer(OkAnswer)});
    Dav.SetFollowRedirects(true);
    Dav.SetUser("alice");
    Dav.SetPassword("secret");
    Run(dmGET, "/dav/a");
    EXPECT_EQ(Dav.FStatusCode, 200);
    ASSERT_TRUE(Server->WaitForRequests(2));
    ASSERT_TRUE(other.WaitForRequests(2));
    const auto home = Server->Requests();
    const auto away = other.Requests();
    // Same origin: the credentials go along.
    EXPECT_TRUE(HasLine(home[0], "Authorization: Basic YWxpY2U6c2VjcmV0"));
    EXPECT_TRUE(HasLine(home[1], "Authorization: Basic YWxpY2U6c2VjcmV0"));
    EXPECT_EQ(LineOf(home[1]), "GET /dav/same HTTP/1.1");
    // Another port is another origin: no credentials, its own Host line.
    EXPECT_FALSE(HasLine(away[0], "Authorization:"));
    EXPECT_TRUE(HasLine(away[0], LoopbackHostLine(other.Port())));
    EXPECT_EQ(LineOf(away[0]), "GET /elsewhere HTTP/1.1");
    // A relative Location on the other server stays on it.
    EXPECT_EQ(LineOf(away[1]), "GET /back HTTP/1.1");
    EXPECT_FALSE(HasLine(away[1], "Authorization:"));
    // Four requests were made and the last is in the buffers, which leaves /dav/a, /dav/same and
    // /elsewhere here.
    EXPECT_EQ(Dav.FEarlierHops.size(), 3u);
    // The next exchange goes to the configured server again, with credentials.
    Server->Add(Answer(OkAnswer));
    Run(dmGET, "/dav/c");
    ASSERT_TRUE(Server->WaitForRequests(3));
    EXPECT_TRUE(HasLine(Server->Requests()[2], "Authorization: Basic"));
    EXPECT_TRUE(Dav.FEarlierHops.empty());
}

TEST_F(ExchangeTest, TooManyRedirectsEndWithAnErrorNamingTheFirstPath) {
    std::vector<TScriptedAnswer> loop;
    // The answers alternate between /dav/b and /dav/a, so the chain has no end of its own. Seven
    // are scripted, one more than the client may ask for.
    for (int i = 0; i < 7; ++i)
        loop.push_back(Answer(Redirect(302, i % 2 ? "/dav/a" : "/dav/b")));
    Serve(loop);
    Dav.SetFollowRedirects(true);
    EXPECT_EQ(TryRun(dmGET, "/dav/a"), "Too many redirects (5) from /dav/a");
    ASSERT_TRUE(Server->WaitForRequests(6));
    // The first request and five followed redirects make six. The sixth answer is a redirect too
    // and raises the error, so the seventh answer stays unused.
    EXPECT_EQ(Server->Requests().size(), 6u);
    // A redirect without a Location is the answer itself.
    Serve({Answer("HTTP/1.1 301 Moved\r\nContent-Length: 0\r\n\r\n")});
    EXPECT_EQ(TryRun(), "");
    EXPECT_EQ(Dav.FStatusCode, 301);
}

TEST(Redirects, FromHttpsToHttpIsRefused) {
    const TTestCertificate& cert = TestCertificates().Valid;
    // Nothing has to listen at the target: the refusal comes before a connection to it is tried,
    // or the message would tell of a failed connect instead.
    TScriptedServer server({Answer(Redirect(301, "http://127.0.0.1:1/dav/"))},
                           TScriptedTls{cert.CertFile, cert.KeyFile});
    TZynWebDav dav;
    dav.SetHost("127.0.0.1");
    dav.SetPort(server.Port());
    dav.SetSecure(true);
    dav.SetCaFile(TestCertificates().CaFile);
    dav.SetFollowRedirects(true);
    dav.Client().ReadTimeoutMs = 5000;
    dav.PrepareRequest(dmGET, "/dav");
    EXPECT_EQ(ErrorOf<EProtocolError>([&] { dav.Execute(dav.FRequestBody, dav.FResponseBody); }),
              "Redirect from https to http refused: http://127.0.0.1:1/dav/");
    EXPECT_EQ(dav.FStatusCode, 301);
}

TEST_F(ExchangeTest, AListingThatIsRedirectedListsWhereItLanded) {
    const std::string listing =
        "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">"
        "<D:response><D:href>/dav/sub/</D:href><D:propstat><D:prop><D:resourcetype>"
        "<D:collection/></D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
        "</D:propstat></D:response><D:response><D:href>/dav/sub/f.txt</D:href><D:propstat>"
        "<D:prop><D:resourcetype/></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
        "</D:response></D:multistatus>";
    // A short redirect page, and one large enough that the reader has begun
    // reading it before the listing's body replaces it.
    const std::string page = "<html><body>" + Repeat("<p>moved</p>", 20000) + "</body></html>";
    std::string changedTo;
    Dav.FOnPathChange = [&](TCustomResourceManager& M) { changedTo = M.GetPath(); };
    // Both listings: the tree read whole, and records made as each response
    // element arrives (which learns where it landed before the first one).
    for (const bool keepTree : {true, false})
        for (const std::string& movedBody : {std::string("moved"), page}) {
            SCOPED_TRACE(std::to_string(movedBody.size()) + (keepTree ? " tree" : " lean"));
            Dav.SetKeepListingTree(keepTree);
            // The Location here is an absolute URL with the server's port, so the server starts
            // with an empty script and gets its answers once the port is known.
            Serve({});
            const std::string self = "http://127.0.0.1:" + std::to_string(Server->Port());
            Server->Add(
                Answer(Http("301 Moved", movedBody, "Location: " + self + "/dav/sub/\r\n")));
            Server->Add(Answer(Http("207 Multi-Status", listing)));
            Dav.SetFollowRedirects(true);
            // Each round has to begin at /dav/sub again, because the one before left the path at
            // /dav/sub/. changedTo is emptied after this call, so that only a change made by
            // Refresh counts.
            Dav.SetPath("/dav/sub");
            changedTo.clear();
            Dav.Refresh();
            EXPECT_EQ(Dav.GetPath(), "/dav/sub/");
            EXPECT_EQ(changedTo, "/dav/sub/");
            ASSERT_EQ(Dav.Count(), 2);
            EXPECT_EQ(Dav.GetResource(0)->FName, ".");
            EXPECT_EQ(Dav.GetResource(1)->FName, "f.txt");
            // Nothing of the redirect page may remain: the body buffer holds the listing alone,
            // and the tree has no html element from the page.
            EXPECT_EQ(Dav.FResponseBody.DataString(), listing);
            EXPECT_EQ(Dav.FReader.FRoot->FindNode("HTML", SubstringUpper, 10), nullptr);
            ASSERT_TRUE(Server->WaitForRequests(2));
            EXPECT_EQ(LineOf(Server->Requests()[1]), "PROPFIND /dav/sub/ HTTP/1.1");
            EXPECT_EQ(BodyOf(Server->Requests()[1]), BodyOf(Server->Requests()[0]));
        }
}

// An href without a leading slash depends on its base. Against /dav/sub/, where the request
// landed, in.txt becomes /dav/sub/in.txt; against the /dav/sub that was asked for, the last
// segment would be replaced and give /dav/in.txt.
TEST_F(ExchangeTest, RelativeHrefsOfARedirectedListingResolveWhereItLanded) {
    const std::string listing =
        "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">"
        "<D:response><D:href>in.txt</D:href><D:propstat><D:prop><D:resourcetype/></D:prop>"
        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";
    Serve({Answer(Redirect(301, "/dav/sub/")), Answer(Http("207 Multi-Status", listing))});
    Dav.SetFollowRedirects(true);
    Dav.SetPath("/dav/sub");
    Dav.Refresh();
    ASSERT_EQ(Dav.Count(), 1);
    EXPECT_EQ(Dav.GetResource(0)->FPath, "/dav/sub/in.txt");
    EXPECT_EQ(Dav.GetResource(0)->FName, "in.txt");
}

} // namespace
} // namespace zyn::test
