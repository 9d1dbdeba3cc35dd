// What the client writes: the head in its exact order and texts, Basic
// credentials, the Depth line tied to the selection, bodies from memory and
// files, refused line breaks, and the state a failed connect leaves.
#include "ExchangeFixture.h"

#include "platform/Streams.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace zyn::test {
namespace {

// Compares the bytes the server recorded with heads the tests put together, and checks the buffers
// and status the client keeps. PrepareRequest empties the buffers and, with no user set, writes
// seven lines ending in Host. A test may then add header lines and a body, and Execute connects if
// needed, adds the last lines, sends, and reads the answer. Host, port and user are therefore set
// before PrepareRequest, and extra lines are added between it and Execute.
constexpr std::string_view AllProp = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                                     "<D:propfind xmlns:D=\"DAV:\">\r\n"
                                     "<D:allprop/>\r\n"
                                     "</D:propfind>";

TEST_F(ExchangeTest, ListingRequestGoesOutByteForByteWithAndWithoutAUser) {
    // Ties the literal to the "Content-Length: 97" and the position 97 expected below: 41 + 29 +
    // 14 bytes for three lines with their CR LF, and 13 for the last, which has none.
    static_assert(AllProp.size() == 97);
    struct Case {
        const char* User;
        const char* Password;
        std::vector<std::string> Credentials;
    };
    const Case cases[] = {
        {"", "", {}},
        {"", "ignored", {}}, // no user name: no credentials, whatever the password
        {"alice", "secret", {"Authorization: Basic YWxpY2U6c2VjcmV0"}},
        {"bob", "", {"Authorization: Basic Ym9iOg=="}}, // the colon is still sent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.User);
        Serve({Answer("HTTP/1.1 207 Multi-Status\r\nContent-Length: 3\r\n\r\n<a>")});
        Dav.SetUser(c.User);
        Dav.SetPassword(c.Password);
        Dav.PrepareRequest(dmPROPFIND, "/dav/");
        Dav.FRequestHeaders.Add("Depth: 1");
        Dav.FRequestBody.Write(AllProp);
        Dav.FContentType = "text/xml; charset=\"utf-8\"";
        Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);

        std::vector<std::string> after = c.Credentials;
        after.insert(after.end(), {"Depth: 1", "Content-Type: text/xml; charset=\"utf-8\"",
                                   "Content-Length: 97"});
        const std::string expected =
            RequestHead("PROPFIND /dav/ HTTP/1.1", after) + std::string(AllProp);
        ASSERT_TRUE(Server->WaitForRequests(1));
        EXPECT_EQ(Server->Requests()[0], expected);
        // The client's own copy of the head gives the bytes sent once the blank line is added, so
        // what it shows is what went out.
        EXPECT_EQ(Dav.FRequestHeaders.Text() + "\r\n" + std::string(AllProp), expected);
        EXPECT_EQ(Dav.FStatusCode, 207);
        EXPECT_EQ(Dav.FStatusText, "Multi-Status");
        EXPECT_EQ(Dav.FResponseBody.DataString(), "<a>");
        // The request body was sent whole; the answer's body stands at its start.
        EXPECT_EQ(Dav.FRequestBody.Position(), 97);
        EXPECT_EQ(Dav.FResponseBody.Position(), 0);
    }
}

TEST_F(ExchangeTest, HostLineNamesThePortUnlessItIsTheSchemesOwnAndBracketsIPv6) {
    struct Case {
        const char* Host;
        std::int32_t Port;
        bool Secure;
        const char* Line;
    };
    // Whether the port is named depends on the scheme as well as the number: 80 is left out for
    // http but written for https, and 443 the other way round. An IPv6 address gets its brackets
    // once, whether or not it was set with them.
    const Case cases[] = {
        {"dav.example.org", 80, false, "Host: dav.example.org"},
        {"dav.example.org", 8080, false, "Host: dav.example.org:8080"},
        {"dav.example.org", 443, true, "Host: dav.example.org"},
        {"dav.example.org", 80, true, "Host: dav.example.org:80"},
        {"dav.example.org", 443, false, "Host: dav.example.org:443"},
        {"::1", 8080, false, "Host: [::1]:8080"},
        {"[::1]", 8080, false, "Host: [::1]:8080"},
        {"[::1]", 80, false, "Host: [::1]"},
        {"fe80::1", 443, true, "Host: [fe80::1]"},
        {"127.0.0.1", 8443, true, "Host: 127.0.0.1:8443"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Host + std::string(" ") + std::to_string(c.Port));
        Dav.SetHost(c.Host);
        Dav.SetPort(c.Port);
        Dav.SetSecure(c.Secure);
        Dav.PrepareRequest(dmPROPFIND, "/dav/");
        ASSERT_EQ(Dav.FRequestHeaders.Count(), 7);
        EXPECT_EQ(Dav.FRequestHeaders[6], c.Line);
    }
    // On the wire too, with the server's port far from 80.
    Dav.SetSecure(false);
    Serve({Answer(OkAnswer)});
    Run();
    ASSERT_TRUE(Server->WaitForRequests(1));
    EXPECT_EQ(Server->Requests()[0], GetHead());
}

TEST_F(ExchangeTest, PrepareRequestEmptiesTheBuffersButKeepsTheLastStatus) {
    Serve({Answer("HTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nx")});
    Run(dmMKCOL, "/dav/new/");
    Dav.FRequestBody.Write(std::string_view("left over"));
    Dav.PrepareRequest(dmDELETE, "/dav/x");
    EXPECT_EQ(Dav.FRequestHeaders[0], "DELETE /dav/x HTTP/1.1");
    EXPECT_EQ(Dav.FRequestHeaders.Count(), 7);
    EXPECT_EQ(Dav.FResponseHeaders.Count(), 0);
    EXPECT_EQ(Dav.FRequestBody.Size(), 0);
    EXPECT_EQ(Dav.FResponseBody.Size(), 0);
    // The status of the MKCOL stays after PrepareRequest, although the headers and body it came
    // with are gone.
    EXPECT_EQ(Dav.FStatusLine, "HTTP/1.1 201 Created");
    EXPECT_EQ(Dav.FStatusCode, 201);
    EXPECT_EQ(Dav.FStatusText, "Created");
}

TEST_F(ExchangeTest, DepthInfinityFollowsTheSelectionNotTheRequest) {
    struct Case {
        const char* Name;
        std::int32_t IsCollection; // -1: no resource listed
        const char* ContentType;
        bool Depth;
    };
    // The DELETE is the same in all four rows, so only the listed resource can bring the Depth
    // line. A content type naming a directory is enough when FIsCollection is -1, and upper case
    // in it does not matter.
    const Case cases[] = {
        {"nothing selected", -1, "", false},
        {"collection", 1, "", true},
        {"directory by content type", -1, "httpd/unix-DIRECTORY", true},
        {"file", 0, "text/plain", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Serve({Answer("HTTP/1.1 204 No Content\r\n\r\n")});
        // The qualified call runs the base class's Refresh instead of the client's own, which
        // would send a PROPFIND and use up the one scripted answer.
        Dav.TCustomResourceManager::Refresh();
        if (c.IsCollection >= 0 || c.ContentType[0] != '\0') {
            auto res = Dav.AddResource("/dav/x/");
            res->FIsCollection = c.IsCollection;
            res->FContentType = c.ContentType;
        }
        Dav.PrepareRequest(dmDELETE, "/dav/x/");
        Dav.FRequestHeaders.Add("X-Own: 1");
        Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
        // Depth goes after the lines the caller added and before Content-Length.
        std::vector<std::string> after = {"X-Own: 1"};
        if (c.Depth)
            after.push_back("Depth: infinity");
        after.push_back("Content-Length: 0");
        ASSERT_TRUE(Server->WaitForRequests(1));
        EXPECT_EQ(Server->Requests()[0], RequestHead("DELETE /dav/x/ HTTP/1.1", after));
    }
}

TEST_F(ExchangeTest, UriGoesOutUnchangedSpacesAndPercentIncluded) {
    Serve({Answer(OkAnswer)});
    // The client neither escapes nor decodes here: the space stays a space, %20 stays as it is,
    // and %zz, which is no valid escape, passes too. A path that needs escaping must be escaped
    // before it gets here.
    Run(dmGET, "/dav/a b%20c%zz.txt");
    ASSERT_TRUE(Server->WaitForRequests(1));
    EXPECT_EQ(Server->Requests()[0],
              RequestHead("GET /dav/a b%20c%zz.txt HTTP/1.1", {"Content-Length: 0"}));
}

TEST_F(ExchangeTest, LineBreaksAndNulInTheHeadAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* Name;
        std::string URI;
        std::string OwnLine;
        std::string ContentType;
        std::string Message;
    };
    // The NUL row passes its length, 4, because a plain C string would end at the NUL and give
    // just "/a". The expected messages spell the refused characters as escapes, so the message
    // itself stays on one line.
    const Case cases[] = {
        {"CR LF in the URI", "/a\r\nX-Evil: 1", "", "",
         "Request line holds CR, LF or NUL: \"GET /a\\r\\nX-Evil: 1 HTTP/1.1\""},
        {"LF alone in the URI", "/a\nb", "", "",
         "Request line holds CR, LF or NUL: \"GET /a\\nb HTTP/1.1\""},
        {"NUL in the URI", std::string("/a\0b", 4), "", "",
         "Request line holds CR, LF or NUL: \"GET /a\\0b HTTP/1.1\""},
        {"CR in a header", "/f", "Lock-Token: <a\rb>", "",
         "Header line holds CR, LF or NUL: \"Lock-Token: <a\\rb>\""},
        {"LF in the content type", "/f", "", "text/xml\nX: y",
         "Header line holds CR, LF or NUL: \"text/xml\\nX: y\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Serve({Answer(OkAnswer)});
        Dav.PrepareRequest(dmGET, c.URI);
        if (!c.OwnLine.empty())
            Dav.FRequestHeaders.Add(c.OwnLine);
        if (!c.ContentType.empty()) {
            Dav.FContentType = c.ContentType;
            Dav.FRequestBody.Write(std::string_view("body"));
        }
        const int lines = Dav.FRequestHeaders.Count();
        try {
            Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
            ADD_FAILURE() << "sent";
        } catch (const ERequestError& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
        EXPECT_EQ(Dav.FRequestHeaders.Count(), lines); // nothing appended
        EXPECT_FALSE(Dav.Client().Connected());
        // The check comes before the connect: a refused head costs no connection, and the
        // unchanged count of lines shows that Execute had not yet added its own.
        EXPECT_EQ(Server->Connections(), 0);
        // Put back so that the line feed of the last row is not carried into the run after the
        // loop.
        Dav.FContentType = "text/xml; charset=\"utf-8\"";
    }
    // A user name or password with line breaks travels inside Base64: harmless.
    Serve({Answer(OkAnswer)});
    Dav.SetUser("a\r\nb");
    EXPECT_EQ(TryRun(), "");
}

TEST_F(ExchangeTest, FailedConnectLeavesTheHeadWithoutItsLastLinesAndTheStatusAsItWas) {
    Serve({Answer("HTTP/1.1 207 Multi-Status\r\nContent-Length: 0\r\n\r\n")});
    Run();
    // The port is kept because the server object goes away next. Disconnect is needed as well:
    // with the old connection still open, Execute would not try a new one and no refused connect
    // would show.
    const int port = Server->Port();
    Server.reset(); // nobody listens there any more
    Dav.Disconnect();
    Dav.PrepareRequest(dmPUT, "/dav/f");
    Dav.FRequestBody.Write(std::string_view("data"));
    EXPECT_EQ(ErrorOf([&] { Dav.Execute(Dav.FRequestBody, Dav.FResponseBody); }),
              "Connection refused (127.0.0.1:" + std::to_string(port) + ")");
    // Content-Type and Content-Length are missing although four bytes wait in the body: those
    // lines are added only once a connection stands.
    EXPECT_EQ(Dav.FRequestHeaders.Count(), 7);
    EXPECT_EQ(Dav.FRequestHeaders[6], "Host: 127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(Dav.FStatusCode, 207);
    EXPECT_EQ(Dav.FStatusLine, "HTTP/1.1 207 Multi-Status");
    EXPECT_EQ(Dav.FStatusText, "Multi-Status");
    EXPECT_FALSE(Dav.Client().Connected());
}

TEST_F(ExchangeTest, ConnectAlwaysOpensAFreshConnectionAndDisconnectCloses) {
    Serve({Answer(OkAnswer), Answer(OkAnswer), Answer(OkAnswer)});
    EXPECT_TRUE(Dav.Connect());
    Run();
    Run(); // reuses the open connection
    EXPECT_TRUE(Dav.Connect());
    Run();
    // Two connections for three requests: one for each Connect call, the first of them shared by
    // two requests.
    EXPECT_EQ(Server->Connections(), 2);
    EXPECT_TRUE(Dav.Disconnect());
    EXPECT_FALSE(Dav.Client().Connected());
    EXPECT_TRUE(Dav.Disconnect());
}

// A manager built on the client may open its connections its own way:
// Execute opens one through the virtual Connect, and only when none is open.
TEST(ExchangeConnect, ExecuteOpensThroughTheManagersOwnConnect) {
    // Counts the calls and hands each on to the client's own Connect, so the connections are real
    // and the server's count can be held against Connects.
    struct TCountingDav : TZynWebDav {
        int Connects = 0;
        bool Connect() override {
            ++Connects;
            return TZynWebDav::Connect();
        }
    } dav;
    TScriptedServer server({Answer(OkAnswer), Answer(OkAnswer), Answer(OkAnswer)});
    dav.SetHost("127.0.0.1");
    dav.SetPort(server.Port());
    const auto run = [&] {
        dav.PrepareRequest(dmGET, "/f");
        dav.Execute(dav.FRequestBody, dav.FResponseBody);
    };
    run();
    run(); // on the open connection
    EXPECT_EQ(dav.Connects, 1);
    dav.Disconnect();
    run();
    EXPECT_EQ(dav.Connects, 2);
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(dav.FResponseBody.DataString(), "ok");
}

TEST_F(ExchangeTest, OpenStoresTheSettingsThenConnects) {
    Serve({});
    EXPECT_EQ(ErrorOf([&] { Dav.Open("h1", "80a", "u", "p"); }),
              "'80a' is not a valid integer value");
    // The host is stored before the port text is converted, so it stays even though "80a" raised
    // an error.
    EXPECT_EQ(Dav.FHost, "h1");
    EXPECT_TRUE(Dav.Open("127.0.0.1", std::to_string(Server->Port()), "u", "p"));
    EXPECT_EQ(Dav.FUser, "u");
    EXPECT_TRUE(Dav.Client().Connected());
}

TEST_F(ExchangeTest, UploadSendsTheWholeFileFromItsFirstByte) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "zyn-upload-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    const std::string name = (dir / "big.bin").string();
    // That makes 3145739 bytes, which is no multiple of a usual block size. i * 31 alone would
    // repeat every 256 bytes; the xor with i >> 9 changes the pattern every 512, so neighbouring
    // stretches differ and a skipped one shows.
    std::string data(3 * 1024 * 1024 + 11, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 31) ^ (i >> 9));
    {
        TFileStream f(name, TFileStream::fmCreate);
        f.Write(std::string_view(data));
    }
    Serve({Answer("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n")});
    TFileStream file(name, TFileStream::fmOpenRead);
    // Execute starts at byte 0 wherever the stream stands: the length sent is the full 3145739,
    // not the 3133394 bytes that remain from here.
    file.SetPosition(12345);
    Dav.PrepareRequest(dmPUT, "/dav/big.bin");
    Dav.Execute(file, Dav.FResponseBody);
    EXPECT_EQ(file.Position(), file.Size());
    ASSERT_TRUE(Server->WaitForRequests(1));
    const std::string expected = RequestHead("PUT /dav/big.bin HTTP/1.1",
                                             {"Content-Type: text/xml; charset=\"utf-8\"",
                                              "Content-Length: " + std::to_string(data.size())}) +
                                 data;
    // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of 3 MB.
    EXPECT_TRUE(Server->Requests()[0] == expected);
    EXPECT_EQ(Dav.FStatusCode, 201);
    fs::remove_all(dir);
}

} // namespace
} // namespace zyn::test
