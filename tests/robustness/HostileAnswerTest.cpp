// Hostile and confused servers: answers at and one step beyond the client's
// limits, answers that never end, a huge listing, and servers that speak
// another protocol. Each ends in the full result, a bounded result or a
// clear error, never a hang, and the client goes on afterwards.
#include "HostileClient.h"
#include "StreamingServer.h"

#include "platform/Streams.h"
#include "platform/TcpClient.h"
#include "tests/support/Compressed.h"
#include "tests/support/ScriptedServer.h"
#include "webdav/ZynResManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

namespace zyn::test {
namespace {

using namespace std::chrono_literals;

// The client's limits on what comes before a body.
constexpr std::size_t MaxLine = 64 * 1024;
constexpr int MaxHeaderLines = 1000;
constexpr int MaxInterim = 100;

class HostileServer : public THostileClient {};

std::string Headers(int Count) {
    std::string out;
    for (int i = 0; i < Count; ++i)
        out += "X-H" + std::to_string(i) + ": v\r\n";
    return out;
}

std::string Interim(int Count) {
    std::string out;
    for (int i = 0; i < Count; ++i)
        out += "HTTP/1.1 102 Processing\r\n\r\n";
    return out;
}

TEST_F(HostileServer, EachLimitHoldsAtItsValueAndRaisesAClearErrorOneBeyond) {
    const std::string ok = "Content-Length: 2\r\n\r\nok";
    // "X-Long: " and the value make a line of exactly N bytes.
    auto lineOf = [](std::size_t N) { return "X-Long: " + std::string(N - 8, 'v') + "\r\n"; };
    auto chunked = [](const std::string& SizeLine) {
        return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + SizeLine +
               "\r\nok\r\n0\r\n\r\n";
    };
    // "ok" deflated N times, sent with N codings over two header lines.
    auto coded = [](int N) {
        std::string body = "ok", content, transfer;
        for (int i = 0; i < N; ++i) {
            body = Deflate(body);
            std::string& list = i % 2 == 0 ? content : transfer;
            list += list.empty() ? "deflate" : ", deflate";
        }
        return Http("200 OK", body,
                    "Content-Encoding: " + content + "\r\nTransfer-Encoding: " + transfer + "\r\n");
    };
    // A head line of twelve thousand codings: one decoder each would take
    // hundreds of megabytes before any body byte.
    std::string gzips = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip";
    for (int i = 1; i < 12000; ++i)
        gzips += ",gzip";
    gzips += "\r\n" + ok;
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Error; // "" when the answer is read whole
    };
    const TCase cases[] = {
        {"5 codings", coded(5), ""},
        {"6 codings", coded(6), "More than 5 codings in the answer"},
        {"12000 codings on one line", gzips, "More than 5 codings in the answer"},
        {"header line of 64 KiB", "HTTP/1.1 200 OK\r\n" + lineOf(MaxLine) + ok, ""},
        {"header line of 64 KiB and one byte", "HTTP/1.1 200 OK\r\n" + lineOf(MaxLine + 1) + ok,
         "Header line longer than 65536 bytes"},
        {"status line of 64 KiB", "HTTP/1.1 200 " + std::string(MaxLine - 13, 'K') + "\r\n" + ok,
         ""},
        {"status line of 64 KiB and one byte",
         "HTTP/1.1 200 " + std::string(MaxLine - 12, 'K') + "\r\n" + ok,
         "Status line longer than 65536 bytes"},
        {"1000 header lines", "HTTP/1.1 200 OK\r\n" + Headers(MaxHeaderLines - 1) + ok, ""},
        {"1001 header lines", "HTTP/1.1 200 OK\r\n" + Headers(MaxHeaderLines) + ok,
         "More than 1000 header lines in the answer"},
        {"chunk size line of 64 KiB", chunked("2;" + std::string(MaxLine - 2, 'e')), ""},
        {"chunk size line of 64 KiB and one byte", chunked("2;" + std::string(MaxLine - 1, 'e')),
         "Chunk size line longer than 65536 bytes"},
        {"100 interim answers", Interim(MaxInterim) + "HTTP/1.1 200 OK\r\n" + ok, ""},
        {"101 interim answers", Interim(MaxInterim + 1) + "HTTP/1.1 200 OK\r\n" + ok,
         "More than 100 interim answers"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server({Answer(c.Bytes), Answer(OkAnswer)});
        Connect(server.Port());
        EXPECT_EQ(Get(), c.Error);
        if (c.Error.empty()) {
            EXPECT_EQ(Dav.FStatusCode, 200);
            EXPECT_EQ(Dav.FResponseBody.DataString(), "ok");
        } else {
            EXPECT_FALSE(Dav.Client().Connected());
            EXPECT_LE(Dav.FResponseHeaders.Count(), 1 + MaxHeaderLines);
        }
        ExpectFollowUpWorks();
    }
}

// Endless answers: the server would go on for ever, so every case ends in
// the client's own limit, or, where the client has none (a body), when the
// server stops after a fixed amount.
TEST_F(HostileServer, EndlessAnswersEndInALimitOrWhenTheServerStops) {
    constexpr std::uint64_t BodyLimit = 32ull << 20; // what the server sends of a body
    constexpr std::uint64_t Plenty = 1ull << 30;     // far beyond any head limit
    const std::string block(4096, 'x');
    // The head first, then Piece over and over until Limit bytes went out.
    auto endless = [](std::string Head, std::string Piece, std::uint64_t Limit) {
        return [Head, Piece, Limit, sent = std::uint64_t{0}](std::string& Out) mutable {
            Out = sent == 0 && !Head.empty() ? Head : Piece;
            sent += Out.size();
            return sent < Limit;
        };
    };
    const std::string chunkHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct TCase {
        const char* Name;
        TStreamingServer::TGenerator Generator;
        TAnswerEnd End;
        std::string Error; // with %s for host:port
        bool BodyBounded;  // the body holds what came, at most BodyLimit
    };
    const TCase cases[] = {
        {"endless header lines", endless("HTTP/1.1 200 OK\r\n", "X-More: yes\r\n", Plenty), enClose,
         "More than 1000 header lines in the answer", false},
        {"endless header line", endless("HTTP/1.1 200 OK\r\nX-Long: ", block, Plenty), enClose,
         "Header line longer than 65536 bytes", false},
        {"endless interim answers", endless("", "HTTP/1.1 100 Continue\r\n\r\n", Plenty), enClose,
         "More than 100 interim answers", false},
        {"endless trailer", endless(chunkHead + "0\r\n", "X-Trailer: 1\r\n", Plenty), enClose,
         "More than 1000 trailer lines in the answer", false},
        {"endless chunks, then a close", endless(chunkHead, "1000\r\n" + block + "\r\n", BodyLimit),
         enClose, "Connection closed by the server (%s)", true},
        {"endless chunks, then silence", endless(chunkHead, "1000\r\n" + block + "\r\n", BodyLimit),
         enHang, "Read timed out (%s)", true},
        {"chunk of 2^62 bytes", endless(chunkHead + "4000000000000000\r\n", block, BodyLimit),
         enClose, "Connection closed by the server (%s)", true},
        {"body without length", endless("HTTP/1.1 200 OK\r\n\r\n", block, BodyLimit), enHang,
         "Read timed out (%s)", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStreamingServer server(c.Generator, c.End);
        Connect(server.Port(), 1000);
        std::string expected = c.Error;
        if (const std::size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, FWhere);
        EXPECT_EQ(Get(), expected);
        EXPECT_FALSE(Dav.Client().Connected());
        if (c.BodyBounded) {
            EXPECT_GT(Dav.FResponseBody.Size(), 0);
            EXPECT_LE(static_cast<std::uint64_t>(Dav.FResponseBody.Size()), BodyLimit);
        } else {
            EXPECT_FALSE(server.Finished()) << "the client read on beyond its limit";
        }
        ExpectFollowUpWorks();
    }
}

TEST_F(HostileServer, ServersOfOtherProtocolsEndInAClearResult) {
    struct TCase {
        const char* Name;
        TScriptedAnswer Script;
        std::string Error; // with %s for host:port; "" for no error
        std::int32_t Code; // FStatusCode afterwards
    };
    const TCase cases[] = {
        // An SSH server sends its banner, then refuses the request and closes.
        {"SSH",
         Answer("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\nInvalid SSH identification string.\r\n")
             .Then(enClose),
         "Connection closed by the server (%s)", -1},
        // A TLS server answers plain text with an alert record and closes.
        {"TLS", Answer(std::string("\x15\x03\x01\x00\x02\x02\x46", 7)).Then(enClose),
         "Connection closed by the server (%s)", 200},
        // An SMTP server greets and then rejects every line, never with an
        // empty line: the header reading ends at the time-out.
        {"SMTP", Answer("220 mail.example ESMTP\r\n500 5.5.2 Error: bad syntax\r\n").Then(enHang),
         "Read timed out (%s)", -1},
        // A server of some line protocol that ends its greeting with an
        // empty line: no HTTP answer, no body, and the connection is dropped.
        {"greeting", Answer("* OK ready\r\n\r\n"), "", -1},
        // Bytes without any line end.
        {"binary", Answer(std::string(200000, '\x01')).Then(enClose),
         "Status line longer than 65536 bytes", 200},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server({Answer(OkAnswer), c.Script, Answer(OkAnswer)});
        Connect(server.Port(), 1000);
        ASSERT_EQ(Get(), "");
        std::string expected = c.Error;
        if (const std::size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, FWhere);
        EXPECT_EQ(Get(), expected);
        EXPECT_EQ(Dav.FStatusCode, c.Code);
        EXPECT_EQ(Dav.FResponseBody.Size(), 0);
        EXPECT_FALSE(Dav.Client().Connected());
        ExpectFollowUpWorks();
        EXPECT_EQ(server.Connections(), 2);
    }
}

// Peak resident memory since the last reset, in bytes.
std::uint64_t PeakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}
std::uint64_t Resident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}
void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A listing far bigger than any real one, made while it is sent. In CI it
// is 8 MB; ZYN_ROBUST_BIG=1 makes it the 200 MB case, which also checks that
// memory stays within the body and the tree built from it.
TEST_F(HostileServer, HugeListingIsReadWholeWithMemoryBoundedByBodyAndTree) {
    const bool big = std::getenv("ZYN_ROBUST_BIG") != nullptr;
    const std::uint64_t target = big ? 200ull << 20 : 8ull << 20;
    const TListingBuilder builder(LayOut(SavedAnswer("apache/chunked-listing.http")).Body);

    // Generated in Apache's shape: about 8 KB chunks cut at line ends.
    std::uint64_t bodyBytes = 0;
    std::size_t files = 0;
    int stage = 0;
    auto generator = [&](std::string& Out) {
        std::string body;
        if (stage == 0) {
            Out = ApacheChunkedHead();
            body = builder.Prologue();
            stage = 1;
        }
        while (stage == 1 && body.size() < 8000) {
            body += builder.Element(files++);
            if (bodyBytes + body.size() >= target) {
                body += builder.Epilogue();
                stage = 2;
            }
        }
        bodyBytes += body.size();
        std::string chunks = ApacheChunks(body);
        if (stage == 2) {
            Out += chunks; // with the last chunk
            return false;
        }
        Out += chunks.substr(0, chunks.size() - 5); // without "0\r\n\r\n"
        return true;
    };
    TStreamingServer server(generator, enClose);
    Connect(server.Port(), 30000);
    Dav.SetPath("/dav/sub/");

    const std::uint64_t before = Resident();
    ResetPeakResident();
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), "");
    const std::uint64_t peak = PeakResident();
    // The generator's counts are read once the server says it is done.
    for (int i = 0; i < 500 && !server.Finished(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(server.Finished());
    EXPECT_EQ(Dav.FStatusCode, 207);
    EXPECT_EQ(static_cast<std::uint64_t>(Dav.FResponseBody.Size()), bodyBytes);
    EXPECT_EQ(static_cast<std::size_t>(Dav.Count()), files + 1);
    const std::uint64_t grown = peak > before ? peak - before : 0;
    std::cout << "[ huge     ] " << bodyBytes << " body bytes, " << Dav.Count()
              << " resources, peak memory " << (grown >> 20) << " MiB above the " << (before >> 20)
              << " MiB before (" << (grown * 100 / bodyBytes) << "% of the body)\n";
    if (big) {
        // The body, the node tree over it and the records: measured at about
        // three times the body; five leaves room without letting a copy of
        // the body per resource or a doubling buffer slip through unseen.
        EXPECT_LE(grown, 5 * bodyBytes);
    }
}

} // namespace
} // namespace zyn::test
