// How the client reads answers: status lines, header variants, lengths,
// chunks, interim answers, close-delimited bodies and the server's wish to
// close. Every case is followed by a second exchange on the same client,
// which must get its own answer, on the same connection only when the first
// answer left it in step.
#include "ExchangeFixture.h"

namespace zyn::test {
namespace {

// One answer and what the client holds after reading it. Written with
// designated initializers; a field left out has the value given here.
struct AnswerCase {
    const char* Name;
    std::string Bytes;           // the server's answer
    TAnswerEnd End = enKeepOpen; // what the server does afterwards
    std::string Error = {};      // expected message, "" for none; "@" stands for host:port
    // Needed where the exchange fails on the status line itself: that line is kept although
    // FResponseHeaders is still empty.
    std::string StatusLine = {}; // FStatusLine afterwards; "": the first of Headers, if any
    // Check sets FStatusCode to 0 first, so 0 here means that no code was stored. A first line
    // that is not HTTP gives -1.
    std::int32_t Code = 0;       // FStatusCode afterwards (0: as before the exchange)
    std::string Text = {};       // FStatusText afterwards
    std::vector<std::string> Headers = {}; // FResponseHeaders afterwards
    std::string Body = {};                 // FResponseBody afterwards
    // Also sets the number of connections Check expects: 1 when the follow-up reuses this one, 2
    // when it has to connect again.
    bool KeptAlive = false;                // the connection is still open and reused
};

const std::string Alphabet = "abcdefghijklmnopqrstuvwxyz"; // 0x1a bytes
// Only the head; each case appends its own chunks.
const std::string Chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
// The same head as the client keeps it: one entry per line, without the line ends and the closing
// blank line.
const std::vector<std::string> ChunkedHead = {"HTTP/1.1 200 OK", "Transfer-Encoding: chunked"};

// Runs tables of cases through Check, which compares everything the client holds after an answer
// and then sends a second request. That second exchange shows what the first comparison cannot:
// bytes left unread, or a connection kept or dropped wrongly.
class AnswerReading : public ExchangeTest {
protected:
    void Check(const AnswerCase& c) {
        SCOPED_TRACE(c.Name);
        // Scripted anew for each case, since the counts at the end of Check are for this case
        // alone. The first answer is the one under test, the second serves the follow-up.
        Serve({Answer(c.Bytes).Then(c.End), Answer(OkAnswer)});
        // Cleared so that a value from before this exchange cannot pass for one read from the
        // answer.
        Dav.FStatusLine.clear();
        Dav.FStatusCode = 0;
        Dav.FStatusText.clear();
        std::string error = c.Error;
        // Filled in only now, after Serve, because a table written beforehand cannot know where
        // the server listens.
        if (auto at = error.find('@'); at != std::string::npos)
            error.replace(at, 1, Where());

        // An error comes back as text instead of ending the test, so the checks below also cover
        // what a failed exchange leaves behind.
        EXPECT_EQ(TryRun(), error);
        // The status line is the first line kept of the answer's head.
        const std::string statusLine =
            c.StatusLine.empty() && !c.Headers.empty() ? c.Headers.front() : c.StatusLine;
        EXPECT_EQ(Dav.FStatusLine, statusLine);
        EXPECT_EQ(Dav.FStatusCode, c.Code);
        EXPECT_EQ(Dav.FStatusText, c.Text);
        // The whole list is compared in order and as received: blanks, letter case and repeated
        // lines must survive, and nothing from interim answers or chunk trailers may appear.
        EXPECT_EQ(Dav.FResponseHeaders.Lines(), c.Headers);
        // After an error this is the part that arrived before it, for instance the first chunk
        // when the size of the second is invalid.
        EXPECT_EQ(Dav.FResponseBody.DataString(), c.Body);
        // A successful exchange leaves the body rewound, ready to be read from its start. After an
        // error the position is left open.
        if (error.empty()) {
            EXPECT_EQ(Dav.FResponseBody.Position(), 0);
        }
        // Asked before the follow-up, which would open a new connection and so hide that this one
        // was dropped.
        EXPECT_EQ(Dav.Client().Connected(), c.KeptAlive);

        ExpectFollowUpWorks();
        // Connected() alone could be true while the next request still goes out on a new
        // connection; the server's own count settles it.
        EXPECT_EQ(Server->Connections(), c.KeptAlive ? 1 : 2);
        // Exactly two requests, so neither exchange was silently sent a second time, not even
        // after an error.
        EXPECT_EQ(Server->Requests(), (std::vector<std::string>{GetHead(), GetHead()}));
    }
};

// Version, code and reason are taken from the first line. An answer in 1.1 keeps the connection by
// default, one in 1.0 only with Connection: keep-alive. The reason may be missing and is trimmed
// in FStatusText, while FStatusLine keeps the line as it came, down to the blank and tab at its
// end.
TEST_F(AnswerReading, StatusLines) {
    // Two kinds of bad first line differ. One that does not start with HTTP/ in capitals raises
    // nothing: the code becomes -1, the header lines are still read, and the connection is dropped
    // with the body unread. One with HTTP/ but no valid number raises the conversion error before
    // any header line is kept, so those cases expect a StatusLine, no Headers and a Code of 0.
    // With no code at all, the text that fails to convert is ''.
    const AnswerCase cases[] = {
        {.Name = "1.1 with reason",
         .Bytes = "HTTP/1.1 207 Multi-Status\r\nContent-Length: 3\r\n\r\n<a>",
         .Code = 207,
         .Text = "Multi-Status",
         .Headers = {"HTTP/1.1 207 Multi-Status", "Content-Length: 3"},
         .Body = "<a>",
         .KeptAlive = true},
        {.Name = "1.0 closes after its body",
         .Bytes = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi",
         .Code = 200,
         .Text = "OK",
         .Headers = {"HTTP/1.0 200 OK", "Content-Length: 2"},
         .Body = "hi"},
        {.Name = "1.0 with keep-alive stays",
         .Bytes = "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nhi",
         .Code = 200,
         .Text = "OK",
         .Headers = {"HTTP/1.0 200 OK", "Connection: keep-alive", "Content-Length: 2"},
         .Body = "hi",
         .KeptAlive = true},
        {.Name = "empty reason after a blank",
         .Bytes = "HTTP/1.1 423 \r\nContent-Length: 0\r\n\r\n",
         .Code = 423,
         .Headers = {"HTTP/1.1 423 ", "Content-Length: 0"},
         .KeptAlive = true},
        {.Name = "no reason at all",
         .Bytes = "HTTP/1.1 204\r\n\r\n",
         .Code = 204,
         .Headers = {"HTTP/1.1 204"},
         .KeptAlive = true},
        {.Name = "reason trimmed",
         .Bytes = "HTTP/1.1 404  Not Found \t\r\nContent-Length: 0\r\n\r\n",
         .Code = 404,
         .Text = "Not Found",
         .Headers = {"HTTP/1.1 404  Not Found \t", "Content-Length: 0"},
         .KeptAlive = true},
        {.Name = "not HTTP: headers read, no body, dropped",
         .Bytes = "ICY 200 OK\r\nX: y\r\n\r\nnot read",
         .Code = -1,
         .Headers = {"ICY 200 OK", "X: y"}},
        {.Name = "letter case counts",
         .Bytes = "http/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi",
         .Code = -1,
         .Headers = {"http/1.1 200 OK", "Content-Length: 2"}},
        {.Name = "code not a number",
         .Bytes = "HTTP/1.1 abc OK\r\nContent-Length: 0\r\n\r\n",
         .Error = "'abc' is not a valid integer value",
         .StatusLine = "HTTP/1.1 abc OK"},
        {.Name = "code with a letter",
         .Bytes = "HTTP/1.1 20x OK\r\n\r\n",
         .Error = "'20x' is not a valid integer value",
         .StatusLine = "HTTP/1.1 20x OK"},
        {.Name = "no code",
         .Bytes = "HTTP/1.1\r\n\r\n",
         .Error = "'' is not a valid integer value",
         .StatusLine = "HTTP/1.1"},
    };
    // The EXPECT checks do not stop the loop, so one run reports every failing case, each under
    // the name that Check traces.
    for (const auto& c : cases)
        Check(c);
}

// A header's name must match as a whole, in any letter case, with blanks allowed around name and
// value. So "content-LENGTH :   3  " gives 3, while the 999 of X-Original-Content-Length is not
// taken for the length.
TEST_F(AnswerReading, HeaderVariantsAndContentLength) {
    const std::string ok = "HTTP/1.1 200 OK";
    // The numbers sit on limits. 9223372036854775808 is one more than a signed 64-bit integer
    // holds, so it must fail to convert. 4294967297 is 2^32 + 1: cut to 32 bits it would be 1, and
    // the exchange would end without error after "a"; the expected close error and "abc" show that
    // the full value is used. Two equal lengths count as one, but 3 and 4 leave the end of the
    // body unknown and raise an error. A length of -5 raises none, yet the connection goes, with
    // the five x unread.
    const AnswerCase cases[] = {
        {.Name = "no blank after the colon",
         .Bytes = ok + "\r\nContent-Length:12\r\n\r\nhello world!",
         .Code = 200,
         .Text = "OK",
         .Headers = {ok, "Content-Length:12"},
         .Body = "hello world!",
         .KeptAlive = true},
        {.Name = "name in any case, blanks around",
         .Bytes = ok + "\r\ncontent-LENGTH :   3  \r\n\r\nabc",
         .Code = 200,
         .Text = "OK",
         .Headers = {ok, "content-LENGTH :   3  "},
         .Body = "abc",
         .KeptAlive = true},
        {.Name = "longer name holding the word",
         .Bytes = ok + "\r\nX-Original-Content-Length: 999\r\nContent-Length: 3\r\n\r\nabc",
         .Code = 200,
         .Text = "OK",
         .Headers = {ok, "X-Original-Content-Length: 999", "Content-Length: 3"},
         .Body = "abc",
         .KeptAlive = true},
        {.Name = "zero",
         .Bytes = ok + "\r\nContent-Length: 0\r\n\r\n",
         .Code = 200,
         .Text = "OK",
         .Headers = {ok, "Content-Length: 0"},
         .KeptAlive = true},
        {.Name = "the same length twice",
         .Bytes = ok + "\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nz",
         .Code = 200,
         .Text = "OK",
         .Headers = {ok, "Content-Length: 1", "Content-Length: 1"},
         .Body = "z",
         .KeptAlive = true},
        {.Name = "a line without colon is kept",
         .Bytes = ok + "\r\nNo colon here\r\nContent-Length: 1\r\n\r\nz",
         .Code = 200,
         .Text = "OK",
         .Headers = {ok, "No colon here", "Content-Length: 1"},
         .Body = "z",
         .KeptAlive = true},
        {.Name = "not a number",
         .Bytes = ok + "\r\nContent-Length: 12abc\r\n\r\n",
         .Error = "'12abc' is not a valid integer value",
         .Code = 200,
         .Text = "OK",
         .Headers = {ok, "Content-Length: 12abc"}},
        {.Name = "beyond 63 bits",
         .Bytes = ok + "\r\nContent-Length: 9223372036854775808\r\n\r\n",
         .Error = "'9223372036854775808' is not a valid integer value",
         .Code = 200,
         .Text = "OK",
         .Headers = {ok, "Content-Length: 9223372036854775808"}},
        {.Name = "negative: no body, dropped",
         .Bytes = ok + "\r\nContent-Length: -5\r\n\r\nxxxxx",
         .Code = 200,
         .Text = "OK",
         .Headers = {ok, "Content-Length: -5"}},
        {.Name = "conflicting lengths",
         .Bytes = ok + "\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
         .Error = "Conflicting Content-Length values in the answer",
         .Code = 200,
         .Text = "OK",
         .Headers = {ok, "Content-Length: 3", "Content-Length: 4"}},
        {.Name = "over 4 GiB announced, cut short",
         .Bytes = ok + "\r\nContent-Length: 4294967297\r\n\r\nabc",
         .End = enClose,
         .Error = "Connection closed by the server (@)",
         .Code = 200,
         .Text = "OK",
         .Headers = {ok, "Content-Length: 4294967297"},
         .Body = "abc"},
    };
    for (const auto& c : cases)
        Check(c);
}

// A chunked body is a run of hexadecimal sizes, each followed by that many bytes and a line end,
// up to a size of 0 and the trailer lines. The client must join the data and consume everything to
// the last blank line, or the follow-up would take the rest for its status line.
TEST_F(AnswerReading, ChunkedBodies) {
    // 0x1a + 5 = 26 + 5 = 31 bytes, sent as two chunks and expected as one body.
    const std::string body31 = Alphabet + "01234";
    // Sizes may have either letter case, leading zeros and an extension after ";" or a blank, but
    // 3x, -1 and an empty line are refused. 8000000000000000 is 2^63, one beyond the largest
    // signed 64-bit value. After three bytes of a chunk of size 3 a line end must come, so the X
    // in "abcX" is an error, with "abc" already kept. Trailers are read but not added to
    // FResponseHeaders. When a Content-Length of 100 comes along with chunks, the chunks decide
    // and the body is "abc", yet the connection is not used again.
    const AnswerCase cases[] = {
        {.Name = "1a and 5 give 31 bytes",
         .Bytes = Chunked + "1a\r\n" + Alphabet + "\r\n5\r\n01234\r\n0\r\n\r\n",
         .Code = 200,
         .Text = "OK",
         .Headers = ChunkedHead,
         .Body = body31,
         .KeptAlive = true},
        {.Name = "extensions after ; or a blank",
         .Bytes =
             Chunked + "1a;name=value\r\n" + Alphabet + "\r\n5 ; x=1\r\n01234\r\n0;last\r\n\r\n",
         .Code = 200,
         .Text = "OK",
         .Headers = ChunkedHead,
         .Body = body31,
         .KeptAlive = true},
        {.Name = "trailers are read to their end",
         .Bytes = Chunked + "1a\r\n" + Alphabet + "\r\n0\r\nX-Checksum: 1\r\nX-Other: 2\r\n\r\n",
         .Code = 200,
         .Text = "OK",
         .Headers = ChunkedHead,
         .Body = Alphabet,
         .KeptAlive = true},
        {.Name = "hex case and leading zeros",
         .Bytes = Chunked + "1A\r\n" + Alphabet + "\r\n00005\r\n01234\r\n000\r\n\r\n",
         .Code = 200,
         .Text = "OK",
         .Headers = ChunkedHead,
         .Body = body31,
         .KeptAlive = true},
        {.Name = "token in a list, any case",
         .Bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: br, Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         .Code = 200,
         .Text = "OK",
         .Headers = {"HTTP/1.1 200 OK", "Transfer-Encoding: br, Chunked"},
         .Body = "abc",
         .KeptAlive = true},
        {.Name = "the words in another header do not count",
         .Bytes =
             "HTTP/1.1 200 OK\r\nX-Note: transfer-encoding chunked\r\nContent-Length: 3\r\n\r\nabc",
         .Code = 200,
         .Text = "OK",
         .Headers = {"HTTP/1.1 200 OK", "X-Note: transfer-encoding chunked", "Content-Length: 3"},
         .Body = "abc",
         .KeptAlive = true},
        {.Name = "chunks win over a length, then dropped",
         .Bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: "
                  "chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         .Code = 200,
         .Text = "OK",
         .Headers = {"HTTP/1.1 200 OK", "Content-Length: 100", "Transfer-Encoding: chunked"},
         .Body = "abc"},
        {.Name = "size not hex",
         .Bytes = Chunked + "zz\r\nabc\r\n",
         .Error = "Invalid chunk size: 'zz'",
         .Code = 200,
         .Text = "OK",
         .Headers = ChunkedHead},
        {.Name = "size line empty",
         .Bytes = Chunked + "\r\nabc\r\n",
         .Error = "Invalid chunk size: ''",
         .Code = 200,
         .Text = "OK",
         .Headers = ChunkedHead},
        {.Name = "size beyond 63 bits",
         .Bytes = Chunked + "8000000000000000\r\n",
         .Error = "Invalid chunk size: '8000000000000000'",
         .Code = 200,
         .Text = "OK",
         .Headers = ChunkedHead},
        {.Name = "garbage after the digits",
         .Bytes = Chunked + "3x\r\nabc\r\n0\r\n\r\n",
         .Error = "Invalid chunk size: '3x'",
         .Code = 200,
         .Text = "OK",
         .Headers = ChunkedHead},
        {.Name = "second size invalid",
         .Bytes = Chunked + "3\r\nabc\r\n-1\r\n",
         .Error = "Invalid chunk size: '-1'",
         .Code = 200,
         .Text = "OK",
         .Headers = ChunkedHead,
         .Body = "abc"},
        {.Name = "data longer than its size",
         .Bytes = Chunked + "3\r\nabcX\r\n0\r\n\r\n",
         .Error = "Chunk data not followed by a line end",
         .Code = 200,
         .Text = "OK",
         .Headers = ChunkedHead,
         .Body = "abc"},
    };
    for (const auto& c : cases)
        Check(c);
}

// Answers with a code of 1xx come before the real one. Each is read with its header lines and then
// forgotten, so status, headers and body are those of the final answer alone.
TEST_F(AnswerReading, InterimAnswersAreDropped) {
    // The 150 interim answers lie well above the limit of 100, so the client meets the limit
    // before the script runs out. It then holds the head of the last interim answer it read, with
    // code 100, and drops the connection, where more of them are still waiting.
    const AnswerCase cases[] = {
        {.Name = "100 Continue",
         .Bytes = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n",
         .Code = 201,
         .Text = "Created",
         .Headers = {"HTTP/1.1 201 Created", "Content-Length: 0"},
         .KeptAlive = true},
        {.Name = "102 Processing",
         .Bytes = "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 207 Multi-Status\r\nContent-Length: "
                  "1\r\n\r\nx",
         .Code = 207,
         .Text = "Multi-Status",
         .Headers = {"HTTP/1.1 207 Multi-Status", "Content-Length: 1"},
         .Body = "x",
         .KeptAlive = true},
        {.Name = "103 with headers, then 100",
         .Bytes = "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"
                  "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nq",
         .Code = 200,
         .Text = "OK",
         .Headers = {"HTTP/1.1 200 OK", "Content-Length: 1"},
         .Body = "q",
         .KeptAlive = true},
        {.Name = "endless interim answers",
         .Bytes = Repeat("HTTP/1.1 100 Continue\r\n\r\n", 150),
         .Error = "More than 100 interim answers",
         .Code = 100,
         .Text = "Continue",
         .Headers = {"HTTP/1.1 100 Continue"}},
    };
    for (const auto& c : cases)
        Check(c);
}

// With neither a length nor chunks the body lasts until the server closes, so that connection
// cannot be reused. 204 and 304 are the exception: their code alone says that no body follows, and
// the connection stays.
TEST_F(AnswerReading, BodiesWithoutLengthAndTheServersWishToClose) {
    // The cases read until close need enClose, or the client would wait for more bytes. Those with
    // a close token leave the server's side open, so it is the client that must hang up. The token
    // counts in any letter case and wins over a Keep-Alive in the same header.
    const AnswerCase cases[] = {
        {.Name = "read until the server closes",
         .Bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nall of this\r\nand this",
         .End = enClose,
         .Code = 200,
         .Text = "OK",
         .Headers = {"HTTP/1.1 200 OK", "Content-Type: text/plain"},
         .Body = "all of this\r\nand this"},
        {.Name = "1.0 until close",
         .Bytes = "HTTP/1.0 400 Bad Request\r\n\r\n<html>bad</html>",
         .End = enClose,
         .Code = 400,
         .Text = "Bad Request",
         .Headers = {"HTTP/1.0 400 Bad Request"},
         .Body = "<html>bad</html>"},
        {.Name = "204 has no body",
         .Bytes = "HTTP/1.1 204 No Content\r\n\r\n",
         .Code = 204,
         .Text = "No Content",
         .Headers = {"HTTP/1.1 204 No Content"},
         .KeptAlive = true},
        {.Name = "304 has no body",
         .Bytes = "HTTP/1.1 304 Not Modified\r\nETag: \"x\"\r\n\r\n",
         .Code = 304,
         .Text = "Not Modified",
         .Headers = {"HTTP/1.1 304 Not Modified", "ETag: \"x\""},
         .KeptAlive = true},
        {.Name = "Connection: close",
         .Bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nhi",
         .Code = 200,
         .Text = "OK",
         .Headers = {"HTTP/1.1 200 OK", "Connection: close", "Content-Length: 2"},
         .Body = "hi"},
        {.Name = "close among other tokens",
         .Bytes = "HTTP/1.1 200 OK\r\nconnection: Keep-Alive, CLOSE\r\nContent-Length: 2\r\n\r\nhi",
         .Code = 200,
         .Text = "OK",
         .Headers = {"HTTP/1.1 200 OK", "connection: Keep-Alive, CLOSE", "Content-Length: 2"},
         .Body = "hi"},
        {.Name = "keep-alive on 1.1 changes nothing",
         .Bytes = "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nKeep-Alive: "
                  "timeout=5\r\nContent-Length: "
                  "2\r\n\r\nhi",
         .Code = 200,
         .Text = "OK",
         .Headers = {"HTTP/1.1 200 OK", "Connection: Keep-Alive", "Keep-Alive: timeout=5",
                     "Content-Length: 2"},
         .Body = "hi",
         .KeptAlive = true},
    };
    for (const auto& c : cases)
        Check(c);
}

TEST_F(AnswerReading, BytesBeyondABodilessAnswerAreNotTakenForTheNextAnswer) {
    // A 204 must not carry a body; one that does leaves stray bytes behind,
    // and the next exchange starts on a fresh connection instead.
    Serve({Answer("HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nxxxxx"), Answer(OkAnswer)});
    Run(dmDELETE, "/f");
    EXPECT_EQ(Dav.FStatusCode, 204);
    // The code decides here, not the Content-Length of 5.
    EXPECT_EQ(Dav.FResponseBody.Size(), 0);
    ExpectFollowUpWorks();
    // On the first connection the next status line would have begun with the five x, so a second
    // connection shows that the stray bytes were noticed.
    EXPECT_EQ(Server->Connections(), 2);
    // One request for each exchange: the change of connection did not send the DELETE again.
    EXPECT_EQ(Server->Requests().size(), 2u);
}

TEST_F(AnswerReading, AnswerToHeadEndsWithItsHead) {
    // The length it announces is no body; bytes a server might send after
    // the head would not be the next answer, so the connection goes.
    Serve({Answer("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n"), Answer(OkAnswer)});
    Run(dmHEAD, "/f");
    EXPECT_EQ(Dav.FStatusCode, 200);
    // Only the method tells the client that no body follows. Going by the length alone, it would
    // wait for 5000 bytes that the script never sends.
    EXPECT_EQ(Dav.FResponseBody.Size(), 0);
    // Already closed before the next request, although a 1.1 answer without Connection: close
    // would otherwise keep the connection.
    EXPECT_FALSE(Dav.Client().Connected());
    ExpectFollowUpWorks();
    EXPECT_EQ(Server->Connections(), 2);
}

TEST_F(AnswerReading, ManyExchangesOnOneConnection) {
    std::vector<TScriptedAnswer> script;
    // Even turns are chunked and odd turns are OkAnswer, so over 50 answers each kind follows the
    // other: 25 times from chunked to OkAnswer and 24 times back. A chunked body not read to its
    // very end would spoil the answer after it.
    for (int i = 0; i < 50; ++i)
        script.push_back(Answer(i % 2 ? OkAnswer : Chunked + "2\r\nok\r\n0\r\n\r\n"));
    Serve(script);
    // One exchange for each scripted answer.
    for (int i = 0; i < 50; ++i)
        ExpectFollowUpWorks();
    // A single byte left over or one needless close in any of the fifty exchanges would make this
    // more than 1.
    EXPECT_EQ(Server->Connections(), 1);
}

} // namespace
} // namespace zyn::test
