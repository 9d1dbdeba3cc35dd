// One request of any method with the caller's own lines, as "Send again"
// sends an edited past request.
#include "tests/webdav/exchange/ExchangeFixture.h"

namespace zyn::test {
namespace {

// Checks what SendRequest puts on the wire and what it refuses to send. The caller's lines go out
// in their order, except those the client has to settle itself: Host, Content-Length and masked
// credentials. The first test compares the server's raw input byte for byte, and the second makes
// sure that malformed input fails before a connection is opened.
TEST_F(ExchangeTest, SendRequestSendsTheLinesAsGivenWithTheClientsCredentials) {
    Serve({Answer(OkAnswer), Answer(OkAnswer)});
    Dav.SetUser("alice");
    Dav.SetPassword("secret");
    // A collection selected: the request says no Depth of its own accord.
    Dav.AddResource("/dav/")->FIsCollection = 1;
    Dav.SetItemIndex(0);
    // Three of these lines must not go out as given: the masked Authorization is replaced by the
    // real one, and the Content-Length of 999 by 4, the size of "<r/>". Host is written for the
    // server in use.
    Dav.SendRequest("REPORT", "/dav/x%20y",
                    {"Host: 127.0.0.1", "Authorization: Basic ********", "Depth: 0",
                     "Content-Type: application/xml", "Content-Length: 999"},
                    "<r/>");
    EXPECT_EQ(Dav.FStatusCode, 200);
    EXPECT_EQ(Dav.FResponseBody.DataString(), "ok");
    EXPECT_EQ(Dav.ItemIndex(), 0); // the selection is back
    // The target "*" is no path and has to stay as it is. A header without a value is still sent,
    // and an empty body gives Content-Length: 0.
    Dav.SendRequest("SEARCH", "*", {"X-Empty:"}, "");
    ASSERT_TRUE(Server->WaitForRequests(2));
    EXPECT_EQ(Server->Requests()[0], "REPORT /dav/x%20y HTTP/1.1\r\n" +
                                         LoopbackHostLine(Server->Port()) +
                                         "Authorization: Basic YWxpY2U6c2VjcmV0\r\n"
                                         "Depth: 0\r\n"
                                         "Content-Type: application/xml\r\n"
                                         "Content-Length: 4\r\n\r\n<r/>");
    EXPECT_EQ(Server->Requests()[1],
              "SEARCH * HTTP/1.1\r\n" + LoopbackHostLine(Server->Port()) +
                  "Authorization: Basic YWxpY2U6c2VjcmV0\r\nX-Empty:\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(ExchangeTest, SendRequestRefusesWhatWouldChangeTheRequestsShape) {
    // The server has no answers to give; it is there so that its connections can be counted at the
    // end.
    Serve({});
    // An empty Error means that any message will do, as for the target with a line break.
    const struct {
        std::string Method, Target, Header, Error;
    } cases[] = {
        {"", "/", "", "No method given"},
        {"GET /x", "/", "", "Method \"GET /x\" is no HTTP method name"},
        {"GET", "", "", "No request target given"},
        {"GET", "/a b", "",
         "Request target \"/a b\" holds a blank or a control byte; encode it (%20)"},
        {"GET", "/a\r\nX: y", "", ""},
        {"GET", "/", "X: a\r\nY: b", "Header line holds CR, LF or NUL: \"X: a\\r\\nY: b\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> headers;
        // An empty Header stands for no header line at all, so that row fails for its method or
        // target alone.
        if (!c.Header.empty())
            headers.push_back(c.Header);
        const std::string error =
            ErrorOf<ERequestError>([&] { Dav.SendRequest(c.Method, c.Target, headers, ""); });
        if (c.Error.empty())
            EXPECT_NE(error, "") << c.Target;
        else
            EXPECT_EQ(error, c.Error);
    }
    EXPECT_EQ(Server->Connections(), 0);
}

} // namespace
} // namespace zyn::test
