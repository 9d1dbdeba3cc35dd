// Progress reports and Cancel on the scripted server sending slowly: the
// counts rise to the totals for a download, an upload and a listing, and a
// Cancel ends each wait (connect, answer, body, sending) with "Cancelled",
// the connection dropped and the next exchange working.
#include "ExchangeFixture.h"

#include "platform/TcpClient.h"
#include "tests/support/SilentListener.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zyn::test {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

std::string Chunked(const std::string& Body, std::size_t Piece) {
    std::string out;
    char size[32];
    for (std::size_t at = 0; at < Body.size(); at += Piece) {
        const std::string part = Body.substr(at, Piece);
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

std::string Pattern(std::size_t Size) {
    std::string s(Size, '\0');
    for (std::size_t i = 0; i < Size; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// Records every report; the elapsed time bounds how many there may be.
struct TReports {
    std::vector<TTransferProgress> All;
    TClock::time_point Start = TClock::now();
    void Hook(TZynWebDav& Dav) {
        Dav.FOnProgress = [this](TZynWebDav&, const TTransferProgress& P) { All.push_back(P); };
    }
    void ExpectRiseTo(std::int64_t Sent, std::int64_t Received, std::int64_t ReceiveTotal) const {
        ASSERT_FALSE(All.empty());
        for (std::size_t i = 1; i < All.size(); ++i) {
            EXPECT_GE(All[i].Sent, All[i - 1].Sent) << "report " << i;
            EXPECT_GE(All[i].Received, All[i - 1].Received) << "report " << i;
            EXPECT_EQ(All[i].SendTotal, Sent);
        }
        const TTransferProgress& last = All.back();
        EXPECT_EQ(last.Sent, Sent);
        EXPECT_EQ(last.SendTotal, Sent);
        EXPECT_EQ(last.Received, Received);
        EXPECT_EQ(last.ReceiveTotal, ReceiveTotal);
        // Never more often than once per 64 KiB or 100 ms, plus the last.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start).count();
        EXPECT_LE(static_cast<std::int64_t>(All.size()),
                  (Sent + Received) / (64 * 1024) + ms / 100 + 2);
    }
};

class ProgressTest : public ExchangeTest {};

TEST_F(ProgressTest, DownloadRisesToTheAnnouncedLength) {
    const std::string body = Pattern(300 * 1024);
    Serve({Answer(Http("200 OK", body)).Slowly(16 * 1024, 5ms)});
    TReports reports;
    reports.Hook(Dav);
    Run();
    EXPECT_EQ(Dav.FResponseBody.Size(), static_cast<std::int64_t>(body.size()));
    reports.ExpectRiseTo(0, static_cast<std::int64_t>(body.size()),
                         static_cast<std::int64_t>(body.size()));
    EXPECT_GT(reports.All.size(), 2u); // it came in steps, not only at the end
    for (const TTransferProgress& p : reports.All)
        EXPECT_EQ(p.ReceiveTotal, static_cast<std::int64_t>(body.size()));
}

TEST_F(ProgressTest, UploadRisesToTheBodySizeFromMemoryAndFromAFile) {
    const std::string body = Pattern(16 * 1024 * 1024);
    char path[] = "/tmp/zyn-progress-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
    ::close(fd);
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        Serve({Answer("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n")});
        TReports reports;
        reports.Hook(Dav);
        Dav.PrepareRequest(dmPUT, "/up.bin");
        if (fromFile) {
            TFileStream file(path, TFileStream::fmOpenRead);
            Dav.Execute(file, Dav.FResponseBody);
        } else {
            Dav.FRequestBody.Write(body);
            Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
        }
        EXPECT_EQ(Dav.FStatusCode, 201);
        reports.ExpectRiseTo(static_cast<std::int64_t>(body.size()), 0, 0);
        EXPECT_GE(reports.All.size(), 2u); // one on the way, at least, and the last
    }
    ::unlink(path);
}

// A server on 127.0.0.1 that takes an upload slowly (a small receive buffer,
// Piece bytes every Pause), counts what it has read, and answers 201.
class TSlowReader {
public:
    TSlowReader(std::size_t Piece, std::chrono::milliseconds Pause) : FPiece(Piece), FPause(Pause) {
        const TLoopbackListener listener = ListenOnLoopback(1);
        FListen = listener.Fd;
        FPort = listener.Port;
        // Inherited by the connection accepted later: set before any client
        // connects, it sizes the window that connection offers.
        const int small = 32 * 1024;
        (void)::setsockopt(FListen, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        FThread = std::thread([this] { Serve(); });
    }
    ~TSlowReader() {
        FStop = true;
        FThread.join();
        ::close(FListen);
    }
    int Port() const { return FPort; }
    // Request body bytes read so far.
    std::int64_t BodyRead() const { return FBodyRead.load(); }
    // The receive buffer the connection got (the system doubles what is asked).
    int ReceiveBuffer() const { return FReceiveBuffer.load(); }

private:
    void Serve() {
        pollfd p{FListen, POLLIN, 0};
        for (int i = 0; i < 500 && !FStop && ::poll(&p, 1, 10) == 0; ++i) {
        }
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        int size = 0;
        socklen_t len = sizeof size;
        (void)::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &len);
        FReceiveBuffer = size;
        std::string got;
        std::vector<char> block(FPiece);
        std::int64_t length = -1;
        const auto until = TClock::now() + 20s;
        while (!FStop && TClock::now() < until) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 10) <= 0)
                continue;
            const ssize_t n = ::recv(fd, block.data(), block.size(), 0);
            if (n <= 0)
                break;
            if (length < 0) {
                got.append(block.data(), static_cast<std::size_t>(n));
                const std::size_t end = got.find("\r\n\r\n");
                if (end == std::string::npos)
                    continue;
                const std::size_t at = got.find("Content-Length: ");
                length = std::stoll(got.substr(at + 16));
                FBodyRead = static_cast<std::int64_t>(got.size() - end - 4);
            } else {
                FBodyRead += n;
            }
            if (FBodyRead >= length)
                break;
            std::this_thread::sleep_for(FPause);
        }
        const std::string created = "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n";
        (void)::send(fd, created.data(), created.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(50ms);
        ::close(fd);
    }

    std::size_t FPiece;
    std::chrono::milliseconds FPause;
    int FListen = -1;
    int FPort = 0;
    std::atomic<std::int64_t> FBodyRead{0};
    std::atomic<int> FReceiveBuffer{0};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// An upload's progress follows what the server has taken, not what was
// handed to the system's send buffer: each report stays within the send
// buffer's cap of the bytes the server has read, and the last one is the
// whole body.
TEST_F(ProgressTest, UploadToASlowReaderReportsWhatTheServerTook) {
    TSlowReader server(16 * 1024, 5ms); // about 3 MB/s
    Dav.SetHost("127.0.0.1");
    Dav.SetPort(server.Port());
    const std::int64_t size = 4 << 20;
    std::int64_t ahead = 0; // the most a report ran ahead of the server
    TReports reports;
    Dav.FOnProgress = [&](TZynWebDav&, const TTransferProgress& P) {
        reports.All.push_back(P);
        ahead = std::max(ahead, P.Sent - server.BodyRead());
    };
    Dav.PrepareRequest(dmPUT, "/up.bin");
    Dav.FRequestBody.Write(Pattern(static_cast<std::size_t>(size)));
    Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
    EXPECT_EQ(Dav.FStatusCode, 201);
    reports.ExpectRiseTo(size, 0, 0);
    EXPECT_GT(reports.All.size(), 5u);
    std::printf("upload reports ran ahead of the server by %lld bytes at most "
                "(its receive buffer %d)\n",
                static_cast<long long>(ahead), server.ReceiveBuffer());
    EXPECT_LE(ahead, TTcpClient::DefaultSendBufferBytes);
}

// A Cancel stops an upload's flow at once: the bytes still queued for the
// server are dropped, not sent on after the user said stop.
TEST_F(ProgressTest, CancelledUploadStopsFlowingAtOnce) {
    TSlowReader server(16 * 1024, 5ms);
    Dav.SetHost("127.0.0.1");
    Dav.SetPort(server.Port());
    std::int64_t readAtCancel = -1;
    Dav.FOnProgress = [&](TZynWebDav& Sender, const TTransferProgress&) {
        if (readAtCancel < 0 && server.BodyRead() >= (1 << 20)) {
            readAtCancel = server.BodyRead();
            Sender.Cancel();
        }
    };
    Dav.PrepareRequest(dmPUT, "/up.bin");
    Dav.FRequestBody.Write(Pattern(8 << 20));
    EXPECT_EQ(ErrorOf([&] { Dav.Execute(Dav.FRequestBody, Dav.FResponseBody); }), "Cancelled");
    ASSERT_GE(readAtCancel, 0);
    std::this_thread::sleep_for(400ms); // what was queued would arrive meanwhile
    std::printf("after the cancel the server read %lld more bytes\n",
                static_cast<long long>(server.BodyRead() - readAtCancel));
    EXPECT_LE(server.BodyRead() - readAtCancel, TTcpClient::DefaultSendBufferBytes);
}

TEST_F(ProgressTest, ChunkedListingCountsItsBytesWithTheTotalUnknown) {
    std::string responses;
    for (int i = 0; i < 2000; ++i)
        responses += "<D:response><D:href>/dav/f" + std::to_string(i) +
                     "</D:href><D:propstat><D:prop><D:getcontentlength>1</D:getcontentlength>"
                     "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
    const std::string xml =
        "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" + responses + "</D:multistatus>";
    const std::string body = Chunked(xml, 8000);
    Serve({Answer("HTTP/1.1 207 Multi-Status\r\nTransfer-Encoding: chunked\r\n\r\n" + body)
               .Slowly(8 * 1024, 3ms)});
    TReports reports;
    reports.Hook(Dav);
    Dav.SetPath("/dav/");
    Dav.Refresh();
    EXPECT_EQ(Dav.Count(), 2000);
    reports.ExpectRiseTo(97, static_cast<std::int64_t>(xml.size()), -1);
}

TEST_F(ProgressTest, AnErrorRaisedByTheCallbackEndsTheExchangeAndDropsTheConnection) {
    Serve({Answer(Http("200 OK", Pattern(1024 * 1024))), Answer(OkAnswer)});
    Dav.FOnProgress = [](TZynWebDav&, const TTransferProgress&) { throw EFileError("Disk full"); };
    EXPECT_EQ(TryRun(), "Disk full");
    EXPECT_FALSE(Dav.Client().Connected());
    Dav.FOnProgress = nullptr;
    ExpectFollowUpWorks();
}

// ---- Cancel ------------------------------------------------------------------

// Runs Exchange while another thread calls Cancel once When says so (or
// after Delay); answers the error text and prints the time from the Cancel
// to the end of the exchange.
class CancelTest : public ExchangeTest {
protected:
    template <class F>
    std::string CancelDuring(F&& Exchange, std::chrono::milliseconds Delay = 200ms) {
        std::atomic<bool> ended{false};
        std::atomic<TClock::rep> cancelledAt{0};
        std::thread canceller([&] {
            const auto until = TClock::now() + Delay;
            while (!ended && TClock::now() < until)
                std::this_thread::sleep_for(2ms);
            cancelledAt = TClock::now().time_since_epoch().count();
            Dav.Cancel();
        });
        const std::string error = ErrorOf(Exchange);
        const auto end = TClock::now().time_since_epoch().count();
        ended = true;
        canceller.join();
        const double ms =
            std::chrono::duration<double, std::milli>(TClock::duration(end - cancelledAt.load()))
                .count();
        std::printf("cancel latency: %.2f ms\n", ms);
        // Generous: it ended at all, not by a time limit of its own.
        EXPECT_LT(ms, 5000.0);
        return error;
    }
};

TEST_F(CancelTest, EndsEachWaitWithCancelledAndTheNextExchangeWorks) {
    struct Case {
        const char* Name;
        TScriptedAnswer Script;
        bool CheckBody; // some of the body had arrived and stays in the buffer
    };
    const std::string body = Pattern(1024 * 1024);
    const Case cases[] = {
        {"answer that never comes", Silence(), false},
        {"status line arriving slowly", Answer("HTTP/1.1 200 OK\r\n").Slowly(1, 150ms), false},
        {"body arriving slowly", Answer(Http("200 OK", body)).Slowly(1024, 10ms), true},
        {"chunked body arriving slowly",
         Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(body, 4096))
             .Slowly(1024, 10ms),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Serve({c.Script, Answer(OkAnswer)});
        Dav.Client().ReadTimeoutMs = 30000;
        EXPECT_EQ(CancelDuring([&] { Run(); }), "Cancelled");
        EXPECT_FALSE(Dav.Client().Connected());
        EXPECT_EQ(Dav.FRequestHeaders[0], "GET /f HTTP/1.1"); // the buffers keep the exchange
        if (c.CheckBody) {
            EXPECT_EQ(Dav.FResponseHeaders[0], "HTTP/1.1 200 OK");
            EXPECT_GT(Dav.FResponseBody.Size(), 0);
            EXPECT_LT(Dav.FResponseBody.Size(), static_cast<std::int64_t>(body.size()));
        }
        ExpectFollowUpWorks();
        EXPECT_EQ(Server->Connections(), 2); // the cancelled connection was not reused
    }
}

TEST_F(CancelTest, EndsAnUploadThatThePeerDoesNotTake) {
    TSilentListener peer(TSilentListener::smTakesNoBytes);
    ASSERT_TRUE(peer.Ready());
    Dav.SetHost("127.0.0.1");
    Dav.SetPort(peer.Port());
    Dav.Client().ReadTimeoutMs = 30000;
    Dav.PrepareRequest(dmPUT, "/up.bin");
    Dav.FRequestBody.Write(Pattern(64 * 1024 * 1024));
    EXPECT_EQ(CancelDuring([&] { Dav.Execute(Dav.FRequestBody, Dav.FResponseBody); }), "Cancelled");
    EXPECT_FALSE(Dav.Client().Connected());
    Serve({Answer(OkAnswer)});
    ExpectFollowUpWorks();
}

TEST_F(CancelTest, EndsAConnectThatNeverCompletes) {
    TSilentListener peer(TSilentListener::smNeverConnects);
    if (!peer.Ready())
        GTEST_SKIP() << "this system completed every connect to a full backlog";
    Dav.SetHost("127.0.0.1");
    Dav.SetPort(peer.Port());
    Dav.Client().ConnectTimeoutMs = 30000;
    EXPECT_EQ(CancelDuring([&] { Dav.Connect(); }), "Cancelled");
    EXPECT_FALSE(Dav.Client().Connected());
    Serve({Answer(OkAnswer)});
    ExpectFollowUpWorks();
}

TEST_F(CancelTest, EndsADownloadWhoseBytesKeepFlowing) {
    // No wait ever blocks here: the cancel must be seen between reads. It is
    // called from the progress callback, on the exchange's own thread.
    Serve({Answer(Http("200 OK", Pattern(64 * 1024 * 1024))), Answer(OkAnswer)});
    std::int64_t seen = 0;
    Dav.FOnProgress = [&](TZynWebDav& Sender, const TTransferProgress& P) {
        seen = P.Received;
        Sender.Cancel();
    };
    EXPECT_EQ(TryRun(), "Cancelled");
    EXPECT_FALSE(Dav.Client().Connected());
    EXPECT_LT(Dav.FResponseBody.Size(), 64 * 1024 * 1024);
    EXPECT_GE(Dav.FResponseBody.Size(), seen);
    Dav.FOnProgress = nullptr;
    ExpectFollowUpWorks();
}

// The exchanges of one command run as one span: a Cancel made between two
// of them ends the later one too (sent once, it is not forgotten), and one
// made before the command began is.
TEST_F(CancelTest, ACancelBetweenTheExchangesOfOneCommandEndsTheRest) {
    Serve({Answer(OkAnswer), Answer(OkAnswer), Answer(OkAnswer)});
    Dav.Cancel();
    std::string second;
    Dav.RunCommand([&] {
        Run();
        EXPECT_EQ(Dav.FStatusCode, 200);
        Dav.Cancel();
        second = ErrorOf([&] { Run(); });
    });
    EXPECT_EQ(second, "Cancelled");
    ExpectFollowUpWorks();
}

TEST_F(CancelTest, ACancelWhileNothingRunsDoesNotEndTheNextExchange) {
    Serve({Answer(OkAnswer), Answer(OkAnswer), Answer(OkAnswer)});
    Dav.Cancel();
    ExpectFollowUpWorks();
    Run();
    Dav.Cancel(); // after the exchange ended
    ExpectFollowUpWorks();
}

} // namespace
} // namespace zyn::test
