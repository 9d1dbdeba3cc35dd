// The canned-answer probe that the exchange fuzz target uses too: the same
// reader as on a connection, fed through a socketpair, what the socket takes
// at once and the rest by a feeding thread.
#include "ExchangeFixture.h"

#include "tests/support/AnswerProbe.h"

namespace zyn::test {
namespace {

TEST(AnswerProbe, ReadsCannedAnswersOfAnySize) {
    const std::string big(200000, 'z');
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Error;
        std::int32_t Code;
        std::string Body;
    };
    const Case cases[] = {
        {"length", "HTTP/1.1 207 Multi-Status\r\nContent-Length: 3\r\n\r\n<a>", "", 207, "<a>"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", "",
         200, "ab"},
        {"large, until close", "HTTP/1.1 200 OK\r\n\r\n" + big, "", 200, big},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc",
         "Connection closed by the server (localhost:80)", 200, "abc"},
        {"empty", "", "Connection closed by the server (localhost:80)", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TAnswerProbe probe;
        probe.PrepareRequest(dmGET, "/f");
        EXPECT_EQ(ErrorOf([&] { probe.ReadCannedAnswer(c.Bytes); }), c.Error);
        EXPECT_EQ(probe.FStatusCode, c.Code);
        EXPECT_TRUE(probe.FResponseBody.DataString() == c.Body);
        EXPECT_FALSE(probe.Client().Connected());
    }
}

} // namespace
} // namespace zyn::test
