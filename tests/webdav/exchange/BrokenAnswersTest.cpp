// Answers that end too early, come too slowly or not at all, connections the
// server closed while idle, and answers beyond the client's limits. Each
// ends with the complete answer or a clear error, and the next exchange on
// the same client works.
#include "ExchangeFixture.h"

#include "platform/Streams.h"

#include <filesystem>
#include <thread>
#include <unistd.h>

namespace zyn::test {
namespace {

using namespace std::chrono_literals;

// A chunked and a length-delimited answer, each with the body it carries.
struct WholeAnswer {
    const char* Name;
    std::string Bytes;
    std::string Body;
};

std::vector<WholeAnswer> WholeAnswers() {
    return {
        {"chunked",
         "HTTP/1.1 207 Multi-Status\r\nTransfer-Encoding: chunked\r\n\r\n"
         "7;ext=1\r\n<a>bc</\r\n3\r\na>\n\r\n0\r\nX-T: 1\r\n\r\n",
         "<a>bc</a>\n"},
        {"length",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\n0123456789",
         "0123456789"},
    };
}

TEST_F(ExchangeTest, AnswerCutAtEveryByteEndsInTheClosedErrorAndTheClientRecovers) {
    int cases = 0;
    for (const auto& whole : WholeAnswers()) {
        for (TAnswerEnd end : {enClose, enReset}) {
            // One server for the sweep: each cut answer is followed by a whole one.
            std::vector<TScriptedAnswer> script;
            for (std::size_t cut = 0; cut < whole.Bytes.size(); ++cut) {
                script.push_back(Answer(whole.Bytes).Cut(cut, end));
                script.push_back(Answer(OkAnswer));
            }
            Serve(script);
            for (std::size_t cut = 0; cut < whole.Bytes.size(); ++cut, ++cases) {
                SCOPED_TRACE(std::string(whole.Name) +
                             (end == enReset ? " reset at " : " cut at ") + std::to_string(cut));
                std::string error = TryRun();
                EXPECT_TRUE(
                    error == "Connection closed by the server (" + Where() + ")" ||
                    (end == enReset && error == "Connection reset by the server (" + Where() + ")"))
                    << error;
                // What arrived of the body is kept, nothing else.
                EXPECT_EQ(whole.Body.rfind(Dav.FResponseBody.DataString(), 0), 0u);
                EXPECT_FALSE(Dav.Client().Connected());
                // Before the status line arrived, the status is the last answer's.
                if (cut < whole.Bytes.find("\r\n") + 2 && cut > 0) {
                    EXPECT_EQ(Dav.FStatusLine, "HTTP/1.1 200 OK");
                    EXPECT_EQ(Dav.FStatusCode, 200);
                }
                ExpectFollowUpWorks();
            }
            ExpectGetRequests(2 * whole.Bytes.size());
            // Each cut closes its connection; its follow-up opens the next one.
            EXPECT_EQ(Server->Connections(), static_cast<int>(whole.Bytes.size()) + 1);
        }
    }
    // The whole answers themselves, closed right after their last byte.
    for (const auto& whole : WholeAnswers()) {
        Serve({Answer(whole.Bytes).Then(enClose), Answer(OkAnswer)});
        EXPECT_EQ(TryRun(), "");
        EXPECT_EQ(Dav.FResponseBody.DataString(), whole.Body);
        // Once the server's close has arrived, the next request goes out on a
        // new connection.
        ASSERT_TRUE(Server->WaitForIdle());
        std::this_thread::sleep_for(20ms);
        ExpectFollowUpWorks();
        EXPECT_EQ(Server->Connections(), 2);
    }
    RecordProperty("cut_cases", cases);
}

TEST_F(ExchangeTest, SlowAnswerCompletesWithinTheInactivityLimit) {
    const std::string bytes = WholeAnswers()[0].Bytes;
    Serve({Answer(bytes).Slowly(1, 5ms)});
    Dav.Client().ReadTimeoutMs = 1000;
    EXPECT_EQ(TryRun(), "");
    EXPECT_EQ(Dav.FResponseBody.DataString(), WholeAnswers()[0].Body);
    EXPECT_TRUE(Dav.Client().Connected());
}

TEST_F(ExchangeTest, SilentOrStalledServerEndsInTheReadTimeOut) {
    struct Case {
        const char* Name;
        TScriptedAnswer Script;
        std::string Body;
        std::int32_t Code;
    };
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";
    const Case cases[] = {
        {"says nothing", Silence(), "", 0},
        {"stops inside the status line", Answer(answer).Cut(10, enHang), "", 0},
        {"stops inside the headers", Answer(answer).Cut(25, enHang), "", 200},
        {"stops inside the body", Answer(answer).Cut(answer.size() - 4, enHang), "012345", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Serve({c.Script, Answer(OkAnswer)});
        Dav.FStatusCode = 0;
        Dav.Client().ReadTimeoutMs = 200;
        EXPECT_EQ(TryRun(), "Read timed out (" + Where() + ")");
        EXPECT_EQ(Dav.FStatusCode, c.Code);
        EXPECT_EQ(Dav.FResponseBody.DataString(), c.Body);
        EXPECT_FALSE(Dav.Client().Connected()); // no half-read answer is kept
        ExpectFollowUpWorks();
        EXPECT_EQ(Server->Connections(), 2);
        ExpectGetRequests(2);
    }
}

TEST_F(ExchangeTest, ConnectionClosedWhileIdleIsReplacedBeforeTheRequest) {
    struct Case {
        const char* Name;
        TScriptedAnswer First;
    };
    const Case cases[] = {
        {"idle close", Answer(OkAnswer).IdleCloseAfter(30ms)},
        {"close after the answer", Answer(OkAnswer).Then(enClose)},
        {"reset after the answer", Answer(OkAnswer).Then(enReset)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Serve({c.First, Answer(OkAnswer)});
        ExpectFollowUpWorks();
        EXPECT_TRUE(Dav.Client().Connected()); // nothing has been read since
        ASSERT_TRUE(Server->WaitForIdle());
        std::this_thread::sleep_for(20ms); // let the close reach the client's side
        ExpectFollowUpWorks();
        EXPECT_EQ(Server->Connections(), 2);
        // Each request went out exactly once, on its own connection.
        EXPECT_EQ(Server->Received(), (std::vector<std::string>{GetHead(), GetHead()}));
    }
}

TEST_F(ExchangeTest, AnswersBeyondTheLimitsEndInAClearError) {
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Error;
    };
    std::string manyLines = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 100000; ++i)
        manyLines += "X-H: " + std::to_string(i) + "\r\n";
    manyLines += "\r\n";
    const Case cases[] = {
        {"10 MB header line",
         "HTTP/1.1 200 OK\r\nX-Big: " + std::string(10 << 20, 'a') + "\r\n\r\n",
         "Header line longer than 65536 bytes"},
        {"100,000 header lines", manyLines, "More than 1000 header lines in the answer"},
        {"endless status line", std::string(1 << 20, 'H'), "Status line longer than 65536 bytes"},
        {"endless chunk size line",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(100000, '0'),
         "Chunk size line longer than 65536 bytes"},
        {"endless trailers",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" + Repeat("T: 1\r\n", 2000),
         "More than 1000 trailer lines in the answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Serve({Answer(c.Bytes), Answer(OkAnswer)});
        EXPECT_EQ(TryRun(), c.Error);
        EXPECT_FALSE(Dav.Client().Connected());
        EXPECT_LE(Dav.FResponseHeaders.Count(), 1001);
        ExpectFollowUpWorks();
        ExpectGetRequests(2);
    }
}

TEST_F(ExchangeTest, HugeChunkSizeReadsWhatArrivesWithoutReservingIt) {
    // 2^62 announced; the server sends a little and closes.
    Serve({Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4000000000000000\r\n" +
                  std::string(1000, 'd'))
               .Then(enClose),
           Answer(OkAnswer)});
    EXPECT_EQ(TryRun(), "Connection closed by the server (" + Where() + ")");
    EXPECT_EQ(Dav.FResponseBody.DataString(), std::string(1000, 'd'));
    ExpectFollowUpWorks();
    ExpectGetRequests(2);
}

TEST_F(ExchangeTest, DownloadCutShortKeepsExactlyWhatArrivedInTheFile) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "zyn-cut-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    const std::string body(300000, 'q');
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 400000\r\n\r\n";
    Serve({Answer(head + body).Then(enClose), Answer(OkAnswer)});
    const std::string name = (dir / "part.bin").string();
    {
        TFileStream file(name, TFileStream::fmCreate);
        Dav.PrepareRequest(dmGET, "/f");
        EXPECT_EQ(ErrorOf([&] { Dav.Execute(Dav.FRequestBody, file); }),
                  "Connection closed by the server (" + Where() + ")");
    }
    EXPECT_EQ(fs::file_size(name), body.size());
    ExpectFollowUpWorks();
    ExpectGetRequests(2);
    fs::remove_all(dir);
}

} // namespace
} // namespace zyn::test
