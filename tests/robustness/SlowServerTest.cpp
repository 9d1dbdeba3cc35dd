// Slow, stalled and silent servers: a slow answer completes as long as bytes
// keep coming; a server that stops sending, or stops reading what the client
// sends, ends the exchange at the time-out with a clear error (a listing
// keeps what had arrived, a download leaves the local file as it was); the
// client then works again.
#include "RobustFixture.h"

#include "platform/Streams.h"
#include "platform/TcpClient.h"
#include "tests/support/CannedAnswers.h"
#include "tests/support/ScriptedServer.h"
#include "webdav/ZynResManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zyn::test {
namespace {

using namespace std::chrono_literals;

const std::string LocalCopy = "the local copy from before\n";

class SlowServer : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/zyn-slow-XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        FFile = name;
    }
    void TearDown() override { std::remove(FFile.c_str()); }

    void Serve(std::vector<TScriptedAnswer> Script, int ReadTimeoutMs) {
        Dav.Disconnect();
        FServer = std::make_unique<TScriptedServer>(std::move(Script));
        Dav.SetHost("127.0.0.1");
        Dav.SetPort(FServer->Port());
        Dav.Client().ReadTimeoutMs = ReadTimeoutMs;
    }
    std::string Where() const { return "127.0.0.1:" + std::to_string(FServer->Port()); }

    // A GET of /f into the client's own body.
    std::string Get() {
        return ErrorOf([&] {
            Dav.PrepareRequest(dmGET, "/f");
            Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
        });
    }
    // A download of /dav/f into the test's file, as the window runs it.
    std::string Download() {
        Dav.TCustomResourceManager::Refresh();
        TResourcePtr r = Dav.AddResource("/dav/f");
        r->FPath = "/dav/f";
        r->FIsCollection = 0;
        WriteFile(FFile, LocalCopy);
        return ErrorOf([&] { Dav.Download(FFile); });
    }
    void ExpectFollowUpWorks() {
        EXPECT_EQ(Get(), "");
        EXPECT_EQ(Dav.FStatusCode, 200);
        EXPECT_EQ(Dav.FResponseBody.DataString(), "ok");
    }

    TZynWebDav Dav;
    std::unique_ptr<TScriptedServer> FServer;
    std::string FFile;
};

TEST_F(SlowServer, AnswerOfOneByteEvery50msCompletesAndTheConnectionStays) {
    // 60 bytes, three seconds in all: far beyond the limit as a whole, never
    // between two bytes.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 21\r\n\r\nslow but steady bytes";
    ASSERT_EQ(answer.size(), 60u);
    Serve({Answer(answer).Slowly(1, 50ms), Answer(OkAnswer)}, 1000);
    EXPECT_EQ(Download(), "");
    EXPECT_EQ(Dav.FStatusCode, 200);
    EXPECT_EQ(ReadFile(FFile), "slow but steady bytes");
    EXPECT_TRUE(Dav.Client().Connected());
    ExpectFollowUpWorks();
    EXPECT_EQ(FServer->Connections(), 1);
}

// A listing keeps the body bytes that arrived; a download leaves the local
// file as it was.
TEST_F(SlowServer, StalledDownloadOrListingEndsAtTheReadTimeOut) {
    const std::string get = SavedAnswer("apache/get.http");
    const TAnswerLayout getLayout = LayOut(get);
    const std::string listing = SavedAnswer("apache/chunked-listing.http");
    const TAnswerLayout listingLayout = LayOut(listing);
    struct TCase {
        const char* Name;
        bool Download;
        TScriptedAnswer Script;
        std::string Kept; // the listing's body bytes or the file afterwards
        std::int32_t Code;
    };
    const std::size_t midBody = getLayout.HeadEnd + 100;
    const std::size_t midChunk = listingLayout.BodyRuns[1].Offset + 10;
    const TCase cases[] = {
        {"silent download", true, Silence(), LocalCopy, 200},
        {"download stalls in the head", true, Answer(get).Cut(40, enHang), LocalCopy, 200},
        {"download stalls in the body", true, Answer(get).Cut(midBody, enHang), LocalCopy, 200},
        {"silent listing", false, Silence(), "", 200},
        {"listing stalls inside a chunk", false, Answer(listing).Cut(midChunk, enHang),
         listingLayout.BodyWithin(midChunk), 207},
        {"listing stalls before the last chunk", false,
         Answer(listing).Cut(listing.size() - 5, enHang), listingLayout.Body, 207},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The first answer sets the status the silent cases must keep.
        Serve({Answer(OkAnswer), c.Script, Answer(OkAnswer)}, 1000);
        ASSERT_EQ(Get(), "");
        std::string error;
        if (c.Download) {
            error = Download();
        } else {
            Dav.SetPath("/dav/sub/");
            error = ErrorOf([&] { Dav.Refresh(); });
        }
        EXPECT_EQ(error, "Read timed out (" + Where() + ")");
        EXPECT_EQ(Dav.FStatusCode, c.Code);
        EXPECT_EQ(c.Download ? ReadFile(FFile) : Dav.FResponseBody.DataString(), c.Kept);
        EXPECT_FALSE(Dav.Client().Connected());
        ExpectFollowUpWorks();
        EXPECT_EQ(FServer->Connections(), 2);
    }
}

TEST_F(SlowServer, ServerThatNeverReadsEndsAnUploadAtTheWriteTimeOut) {
    // A listening socket nobody accepts from: the system completes the
    // connection, then the request fills the buffers and stays there.
    const TLoopbackListener listener = ListenOnLoopback(4);
    const int fd = listener.Fd;
    const int port = listener.Port;

    Dav.SetHost("127.0.0.1");
    Dav.SetPort(port);
    Dav.Client().ReadTimeoutMs = 1000;
    Dav.PrepareRequest(dmPUT, "/dav/big.bin");
    // More than the loopback buffers of both sides can hold.
    const std::string block(1 << 20, 'u');
    for (int i = 0; i < 64; ++i)
        Dav.FRequestBody.Write(block);
    EXPECT_EQ(ErrorOf([&] { Dav.Execute(Dav.FRequestBody, Dav.FResponseBody); }),
              "Write timed out (127.0.0.1:" + std::to_string(port) + ")");
    EXPECT_FALSE(Dav.Client().Connected());
    ::close(fd);

    Serve({Answer(OkAnswer)}, 1000);
    ExpectFollowUpWorks();
}

} // namespace
} // namespace zyn::test
