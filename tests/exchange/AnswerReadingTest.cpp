// How the client reads answers: status lines, header variants, lengths,
// chunks, interim answers, close-delimited bodies and the server's wish to
// close. Every case is followed by a second exchange on the same client,
// which must get its own answer, on the same connection only when the first
// answer left it in step.
#include "ExchangeFixture.h"

namespace zyn::test {
namespace {

// One row of the tables below. The rows are filled by position, so a new or moved field means
// changing every table.
struct AnswerCase {
    const char* Name;
    std::string Bytes;                // the server's answer
    TAnswerEnd End;                   // what the server does afterwards
    // The port is known only while a case runs, which is why the tables hold a placeholder that
    // Check replaces.
    std::string Error;                // expected message, "" for none; "@" stands for host:port
    std::string StatusLine;           // FStatusLine afterwards
    std::int32_t Code;                // FStatusCode afterwards (0: as before the exchange)
    std::string Text;                 // FStatusText afterwards
    std::vector<std::string> Headers; // FResponseHeaders afterwards
    std::string Body;                 // FResponseBody afterwards
    bool KeptAlive;                   // the connection is still open and reused
};

const std::string Alphabet = "abcdefghijklmnopqrstuvwxyz"; // 0x1a bytes
// A head alone, ending in its blank line; a case appends its chunks, so what follows directly is
// the first size line.
const std::string Chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
// Has to match the lines of Chunked, since it is compared with the headers the client stored.
const std::vector<std::string> ChunkedHead = {"HTTP/1.1 200 OK", "Transfer-Encoding: chunked"};

class AnswerReading : public ExchangeTest {
protected:
    // Runs one row: serve the answer, compare everything the client keeps of it, then make a
    // second exchange to see whether the connection was left in step.
    void Check(const AnswerCase& c) {
        SCOPED_TRACE(c.Name);
        // The row's End applies to the first answer alone; the second one is there for the
        // follow-up.
        Serve({Answer(c.Bytes).Then(c.End), Answer(OkAnswer)});
        // Dav serves all rows in turn, so these fields still hold the values of the last
        // follow-up. Cleared, they show what this answer set: after "HTTP/1.1 abc OK" the code
        // must still be 0. Headers and body are not cleared here, so the exchange has to empty
        // them itself.
        Dav.FStatusLine.clear();
        Dav.FStatusCode = 0;
        Dav.FStatusText.clear();
        // A copy, as the row is const. Where() is asked after Serve, when there is a server to
        // name.
        std::string error = c.Error;
        if (auto at = error.find('@'); at != std::string::npos)
            error.replace(at, 1, Where());

        EXPECT_EQ(TryRun(), error);
        EXPECT_EQ(Dav.FStatusLine, c.StatusLine);
        EXPECT_EQ(Dav.FStatusCode, c.Code);
        EXPECT_EQ(Dav.FStatusText, c.Text);
        EXPECT_EQ(Dav.FResponseHeaders.Lines(), c.Headers);
        // The body is compared after an error too, because the part that arrived before the
        // failure is kept.
        EXPECT_EQ(Dav.FResponseBody.DataString(), c.Body);
        if (error.empty()) {
            // After a success the body stands at its start, so a reader gets all of it without
            // seeking first.
            EXPECT_EQ(Dav.FResponseBody.Position(), 0);
        }
        // Must be asked before the follow-up, which opens a new connection if this one was dropped
        // and would hide the difference.
        EXPECT_EQ(Dav.Client().Connected(), c.KeptAlive);

        ExpectFollowUpWorks();
        // A kept connection serves both exchanges; a dropped one makes the follow-up open a
        // second.
        EXPECT_EQ(Server->Connections(), c.KeptAlive ? 1 : 2);
        // Exactly two equal requests: a failed answer must not make the client send its request
        // again unasked.
        EXPECT_EQ(Server->Requests(), (std::vector<std::string>{GetHead(), GetHead()}));
    }
};

TEST_F(AnswerReading, StatusLines) {
    // FStatusLine and the stored header keep the line as it came, while FStatusText is trimmed:
    // "404  Not Found \t" gives "Not Found". The 1.0 row has the server keep the connection open,
    // so it is the client that closes, as 1.0 without keep-alive demands.
    const AnswerCase cases[] = {
        {"1.1 with reason",
         "HTTP/1.1 207 Multi-Status\r\nContent-Length: 3\r\n\r\n<a>",
         enKeepOpen,
         "",
         "HTTP/1.1 207 Multi-Status",
         207,
         "Multi-Status",
         {"HTTP/1.1 207 Multi-Status", "Content-Length: 3"},
         "<a>",
         true},
        {"1.0 closes after its body",
         "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi",
         enKeepOpen,
         "",
         "HTTP/1.0 200 OK",
         200,
         "OK",
         {"HTTP/1.0 200 OK", "Content-Length: 2"},
         "hi",
         false},
        {"1.0 with keep-alive stays",
         "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nhi",
         enKeepOpen,
         "",
         "HTTP/1.0 200 OK",
         200,
         "OK",
         {"HTTP/1.0 200 OK", "Connection: keep-alive", "Content-Length: 2"},
         "hi",
         true},
        {"empty reason after a blank",
         "HTTP/1.1 423 \r\nContent-Length: 0\r\n\r\n",
         enKeepOpen,
         "",
         "HTTP/1.1 423 ",
         423,
         "",
         {"HTTP/1.1 423 ", "Content-Length: 0"},
         "",
         true},
        {"no reason at all",
         "HTTP/1.1 204\r\n\r\n",
         enKeepOpen,
         "",
         "HTTP/1.1 204",
         204,
         "",
         {"HTTP/1.1 204"},
         "",
         true},
        {"reason trimmed",
         "HTTP/1.1 404  Not Found \t\r\nContent-Length: 0\r\n\r\n",
         enKeepOpen,
         "",
         "HTTP/1.1 404  Not Found \t",
         404,
         "Not Found",
         {"HTTP/1.1 404  Not Found \t", "Content-Length: 0"},
         "",
         true},
        {"not HTTP: headers read, no body, dropped",
         "ICY 200 OK\r\nX: y\r\n\r\nnot read",
         enKeepOpen,
         "",
         "ICY 200 OK",
         -1,
         "",
         {"ICY 200 OK", "X: y"},
         "",
         false},
        {"letter case counts",
         "http/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi",
         enKeepOpen,
         "",
         "http/1.1 200 OK",
         -1,
         "",
         {"http/1.1 200 OK", "Content-Length: 2"},
         "",
         false},
        {"code not a number",
         "HTTP/1.1 abc OK\r\nContent-Length: 0\r\n\r\n",
         enKeepOpen,
         "'abc' is not a valid integer value",
         "HTTP/1.1 abc OK",
         0,
         "",
         {},
         "",
         false},
        {"code with a letter",
         "HTTP/1.1 20x OK\r\n\r\n",
         enKeepOpen,
         "'20x' is not a valid integer value",
         "HTTP/1.1 20x OK",
         0,
         "",
         {},
         "",
         false},
        {"no code",
         "HTTP/1.1\r\n\r\n",
         enKeepOpen,
         "'' is not a valid integer value",
         "HTTP/1.1",
         0,
         "",
         {},
         "",
         false},
    };
    // Two kinds of bad line differ here. One that does not begin with "HTTP/" in capitals gives
    // code -1 without an error: its headers are read, its body is left even with a Content-Length,
    // and the connection is dropped. One with a bad code raises an error before any header is
    // stored, though FStatusLine already holds the line; a missing code is reported as ''.
    for (const auto& c : cases)
        Check(c);
}

TEST_F(AnswerReading, HeaderVariantsAndContentLength) {
    // Short for the status line that all rows share; it is also the first stored header line.
    const std::string ok = "HTTP/1.1 200 OK";
    // Names are compared whole and in any letter case, with blanks around name and value ignored:
    // "content-LENGTH :   3  " means 3, but is stored as sent. X-Original-Content-Length must not
    // count, or its 999 would conflict with the 3 after it. Equal repeated lengths are accepted; 3
    // beside 4 is an error, and no body is read.
    const AnswerCase cases[] = {
        {"no blank after the colon",
         ok + "\r\nContent-Length:12\r\n\r\nhello world!",
         enKeepOpen,
         "",
         ok,
         200,
         "OK",
         {ok, "Content-Length:12"},
         "hello world!",
         true},
        {"name in any case, blanks around",
         ok + "\r\ncontent-LENGTH :   3  \r\n\r\nabc",
         enKeepOpen,
         "",
         ok,
         200,
         "OK",
         {ok, "content-LENGTH :   3  "},
         "abc",
         true},
        {"longer name holding the word",
         ok + "\r\nX-Original-Content-Length: 999\r\nContent-Length: 3\r\n\r\nabc",
         enKeepOpen,
         "",
         ok,
         200,
         "OK",
         {ok, "X-Original-Content-Length: 999", "Content-Length: 3"},
         "abc",
         true},
        {"zero",
         ok + "\r\nContent-Length: 0\r\n\r\n",
         enKeepOpen,
         "",
         ok,
         200,
         "OK",
         {ok, "Content-Length: 0"},
         "",
         true},
        {"the same length twice",
         ok + "\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nz",
         enKeepOpen,
         "",
         ok,
         200,
         "OK",
         {ok, "Content-Length: 1", "Content-Length: 1"},
         "z",
         true},
        {"a line without colon is kept",
         ok + "\r\nNo colon here\r\nContent-Length: 1\r\n\r\nz",
         enKeepOpen,
         "",
         ok,
         200,
         "OK",
         {ok, "No colon here", "Content-Length: 1"},
         "z",
         true},
        {"not a number",
         ok + "\r\nContent-Length: 12abc\r\n\r\n",
         enKeepOpen,
         "'12abc' is not a valid integer value",
         ok,
         200,
         "OK",
         {ok, "Content-Length: 12abc"},
         "",
         false},
        {"beyond 63 bits",
         ok + "\r\nContent-Length: 9223372036854775808\r\n\r\n",
         enKeepOpen,
         "'9223372036854775808' is not a valid integer value",
         ok,
         200,
         "OK",
         {ok, "Content-Length: 9223372036854775808"},
         "",
         false},
        {"negative: no body, dropped",
         ok + "\r\nContent-Length: -5\r\n\r\nxxxxx",
         enKeepOpen,
         "",
         ok,
         200,
         "OK",
         {ok, "Content-Length: -5"},
         "",
         false},
        {"conflicting lengths",
         ok + "\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
         enKeepOpen,
         "Conflicting Content-Length values in the answer",
         ok,
         200,
         "OK",
         {ok, "Content-Length: 3", "Content-Length: 4"},
         "",
         false},
        {"over 4 GiB announced, cut short",
         ok + "\r\nContent-Length: 4294967297\r\n\r\nabc",
         enClose,
         "Connection closed by the server (@)",
         ok,
         200,
         "OK",
         {ok, "Content-Length: 4294967297"},
         "abc",
         false},
    };
    // The large values test the number type. 9223372036854775808 is 2^63, one more than a signed
    // 64-bit integer holds, so it is refused as text. 4294967297 is 2^32 + 1; cut to 32 bits it
    // would be 1, and the answer would seem complete after "a". Instead "abc" is kept and the
    // early close is an error. A length of -5 raises no error, but the unread bytes cost the
    // connection.
    for (const auto& c : cases)
        Check(c);
}

TEST_F(AnswerReading, ChunkedBodies) {
    // Chunks of 0x1a = 26 and 5 bytes make these 31.
    const std::string body31 = Alphabet + "01234";
    // Sizes are hexadecimal in either letter case, with leading zeros allowed, and end at a ";" or
    // a blank: "5 ; x=1" is 5, and "000" is the last chunk like "0". The trailer lines up to the
    // blank line are read but not added to the headers; left unread, they would be taken for the
    // start of the next answer.
    const AnswerCase cases[] = {
        {"1a and 5 give 31 bytes", Chunked + "1a\r\n" + Alphabet + "\r\n5\r\n01234\r\n0\r\n\r\n",
         enKeepOpen, "", "HTTP/1.1 200 OK", 200, "OK", ChunkedHead, body31, true},
        {"extensions after ; or a blank",
         Chunked + "1a;name=value\r\n" + Alphabet + "\r\n5 ; x=1\r\n01234\r\n0;last\r\n\r\n",
         enKeepOpen, "", "HTTP/1.1 200 OK", 200, "OK", ChunkedHead, body31, true},
        {"trailers are read to their end",
         Chunked + "1a\r\n" + Alphabet + "\r\n0\r\nX-Checksum: 1\r\nX-Other: 2\r\n\r\n", enKeepOpen,
         "", "HTTP/1.1 200 OK", 200, "OK", ChunkedHead, Alphabet, true},
        {"hex case and leading zeros",
         Chunked + "1A\r\n" + Alphabet + "\r\n00005\r\n01234\r\n000\r\n\r\n", enKeepOpen, "",
         "HTTP/1.1 200 OK", 200, "OK", ChunkedHead, body31, true},
        {"token in a list, any case",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: br, Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         enKeepOpen,
         "",
         "HTTP/1.1 200 OK",
         200,
         "OK",
         {"HTTP/1.1 200 OK", "Transfer-Encoding: br, Chunked"},
         "abc",
         true},
        {"the words in another header do not count",
         "HTTP/1.1 200 OK\r\nX-Note: transfer-encoding chunked\r\nContent-Length: 3\r\n\r\nabc",
         enKeepOpen,
         "",
         "HTTP/1.1 200 OK",
         200,
         "OK",
         {"HTTP/1.1 200 OK", "X-Note: transfer-encoding chunked", "Content-Length: 3"},
         "abc",
         true},
        {"chunks win over a length, then dropped",
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: "
         "chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         enKeepOpen,
         "",
         "HTTP/1.1 200 OK",
         200,
         "OK",
         {"HTTP/1.1 200 OK", "Content-Length: 100", "Transfer-Encoding: chunked"},
         "abc",
         false},
        {"size not hex", Chunked + "zz\r\nabc\r\n", enKeepOpen, "Invalid chunk size: 'zz'",
         "HTTP/1.1 200 OK", 200, "OK", ChunkedHead, "", false},
        {"size line empty", Chunked + "\r\nabc\r\n", enKeepOpen, "Invalid chunk size: ''",
         "HTTP/1.1 200 OK", 200, "OK", ChunkedHead, "", false},
        {"size beyond 63 bits", Chunked + "8000000000000000\r\n", enKeepOpen,
         "Invalid chunk size: '8000000000000000'", "HTTP/1.1 200 OK", 200, "OK", ChunkedHead, "",
         false},
        {"garbage after the digits", Chunked + "3x\r\nabc\r\n0\r\n\r\n", enKeepOpen,
         "Invalid chunk size: '3x'", "HTTP/1.1 200 OK", 200, "OK", ChunkedHead, "", false},
        {"second size invalid", Chunked + "3\r\nabc\r\n-1\r\n", enKeepOpen,
         "Invalid chunk size: '-1'", "HTTP/1.1 200 OK", 200, "OK", ChunkedHead, "abc", false},
        {"data longer than its size", Chunked + "3\r\nabcX\r\n0\r\n\r\n", enKeepOpen,
         "Chunk data not followed by a line end", "HTTP/1.1 200 OK", 200, "OK", ChunkedHead, "abc",
         false},
    };
    // An error leaves the chunks read before it: after "3", "abc" and "-1" the body is "abc".
    // 8000000000000000 in hexadecimal is 2^63, just past the signed range. With "abcX" three bytes
    // are taken and the X stands where the line end belongs. If a length comes along with chunks,
    // the chunks decide the body, here 3 bytes and not 100, and the connection is given up
    // afterwards although the answer was complete.
    for (const auto& c : cases)
        Check(c);
}

TEST_F(AnswerReading, InterimAnswersAreDropped) {
    // An interim answer ends at its blank line, and reading starts over with the next status line.
    // Its headers go with it, so the Link of the 103 is missing from the expected ones, and the
    // caller sees just the final answer.
    const AnswerCase cases[] = {
        {"100 Continue",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n",
         enKeepOpen,
         "",
         "HTTP/1.1 201 Created",
         201,
         "Created",
         {"HTTP/1.1 201 Created", "Content-Length: 0"},
         "",
         true},
        {"102 Processing",
         "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 207 Multi-Status\r\nContent-Length: 1\r\n\r\nx",
         enKeepOpen,
         "",
         "HTTP/1.1 207 Multi-Status",
         207,
         "Multi-Status",
         {"HTTP/1.1 207 Multi-Status", "Content-Length: 1"},
         "x",
         true},
        {"103 with headers, then 100",
         "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nq",
         enKeepOpen,
         "",
         "HTTP/1.1 200 OK",
         200,
         "OK",
         {"HTTP/1.1 200 OK", "Content-Length: 1"},
         "q",
         true},
        {"endless interim answers",
         Repeat("HTTP/1.1 100 Continue\r\n\r\n", 150),
         enKeepOpen,
         "More than 100 interim answers",
         "HTTP/1.1 100 Continue",
         100,
         "Continue",
         {"HTTP/1.1 100 Continue"},
         "",
         false},
    };
    // The 150 repeats exceed the limit of 100, so a server that sends nothing but interim answers
    // cannot hold the client forever. The fields then show the interim answer read last.
    for (const auto& c : cases)
        Check(c);
}

TEST_F(AnswerReading, BodiesWithoutLengthAndTheServersWishToClose) {
    // With neither a length nor chunks the server's close is the proper end of the body, not an
    // error as it is when an announced length is cut short. 204 and 304 end at the blank line
    // without a length; waiting for a close there would hang, as the server keeps the connection
    // open.
    const AnswerCase cases[] = {
        {"read until the server closes",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nall of this\r\nand this",
         enClose,
         "",
         "HTTP/1.1 200 OK",
         200,
         "OK",
         {"HTTP/1.1 200 OK", "Content-Type: text/plain"},
         "all of this\r\nand this",
         false},
        {"1.0 until close",
         "HTTP/1.0 400 Bad Request\r\n\r\n<html>bad</html>",
         enClose,
         "",
         "HTTP/1.0 400 Bad Request",
         400,
         "Bad Request",
         {"HTTP/1.0 400 Bad Request"},
         "<html>bad</html>",
         false},
        {"204 has no body",
         "HTTP/1.1 204 No Content\r\n\r\n",
         enKeepOpen,
         "",
         "HTTP/1.1 204 No Content",
         204,
         "No Content",
         {"HTTP/1.1 204 No Content"},
         "",
         true},
        {"304 has no body",
         "HTTP/1.1 304 Not Modified\r\nETag: \"x\"\r\n\r\n",
         enKeepOpen,
         "",
         "HTTP/1.1 304 Not Modified",
         304,
         "Not Modified",
         {"HTTP/1.1 304 Not Modified", "ETag: \"x\""},
         "",
         true},
        {"Connection: close",
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nhi",
         enKeepOpen,
         "",
         "HTTP/1.1 200 OK",
         200,
         "OK",
         {"HTTP/1.1 200 OK", "Connection: close", "Content-Length: 2"},
         "hi",
         false},
        {"close among other tokens",
         "HTTP/1.1 200 OK\r\nconnection: Keep-Alive, CLOSE\r\nContent-Length: 2\r\n\r\nhi",
         enKeepOpen,
         "",
         "HTTP/1.1 200 OK",
         200,
         "OK",
         {"HTTP/1.1 200 OK", "connection: Keep-Alive, CLOSE", "Content-Length: 2"},
         "hi",
         false},
        {"keep-alive on 1.1 changes nothing",
         "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nKeep-Alive: timeout=5\r\nContent-Length: "
         "2\r\n\r\nhi",
         enKeepOpen,
         "",
         "HTTP/1.1 200 OK",
         200,
         "OK",
         {"HTTP/1.1 200 OK", "Connection: Keep-Alive", "Keep-Alive: timeout=5",
          "Content-Length: 2"},
         "hi",
         true},
    };
    // The Connection value is read as a list of tokens in any letter case, and close wins over
    // keep-alive: "Keep-Alive, CLOSE" drops the connection. The server leaves it open in these
    // rows, so Connected() being false is the client's doing.
    for (const auto& c : cases)
        Check(c);
}

TEST_F(AnswerReading, BytesBeyondABodilessAnswerAreNotTakenForTheNextAnswer) {
    // A 204 must not carry a body; one that does leaves stray bytes behind,
    // and the next exchange starts on a fresh connection instead.
    Serve({Answer("HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nxxxxx"), Answer(OkAnswer)});
    // The status decides, not the Content-Length of 5. On a reused connection the five x's would
    // be read as the beginning of the next status line.
    Run(dmDELETE, "/f");
    EXPECT_EQ(Dav.FStatusCode, 204);
    EXPECT_EQ(Dav.FResponseBody.Size(), 0);
    ExpectFollowUpWorks();
    EXPECT_EQ(Server->Connections(), 2);
    // The follow-up adds one request; the DELETE is not sent a second time on the new connection.
    EXPECT_EQ(Server->Requests().size(), 2u);
}

TEST_F(AnswerReading, AnswerToHeadEndsWithItsHead) {
    // The 5000 tells what a GET would bring. No such bytes follow, so a client that waited for
    // them would hang.
    Serve({Answer("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n"), Answer(OkAnswer)});
    Run(dmHEAD, "/f");
    EXPECT_EQ(Dav.FStatusCode, 200);
    EXPECT_EQ(Dav.FResponseBody.Size(), 0);
    // Nothing is left unread after the head, so the connection can be used again.
    EXPECT_TRUE(Dav.Client().Connected());
    ExpectFollowUpWorks();
    EXPECT_EQ(Server->Connections(), 1);
}

TEST_F(AnswerReading, ManyExchangesOnOneConnection) {
    std::vector<TScriptedAnswer> script;
    // Even rounds are answered in chunks and odd ones with OkAnswer, so each way of ending a body
    // is followed by the other.
    for (int i = 0; i < 50; ++i)
        script.push_back(Answer(i % 2 ? OkAnswer : Chunked + "2\r\nok\r\n0\r\n\r\n"));
    Serve(script);
    for (int i = 0; i < 50; ++i)
        ExpectFollowUpWorks();
    // A single byte left over in any round, such as the line end after the last chunk, would upset
    // the next answer or force a new connection.
    EXPECT_EQ(Server->Connections(), 1);
}

} // namespace
} // namespace zyn::test
