// Hostile and broken servers against the exchange and the operations: a
// body that would fill the memory, status codes that are no HTTP codes, an
// answer sent before the request's body was taken, bodies under stacked
// codings, local files that are no files, and user names that Basic
// credentials cannot carry. Each ends in the sound result or a clear error
// of the class family, and the client goes on afterwards.
#include "HostileClient.h"

#include "platform/Errors.h"
#include "platform/ForwardingStream.h"
#include "platform/Streams.h"
#include "platform/TcpClient.h"
#include "tests/support/Compressed.h"
#include "tests/support/ScriptedServer.h"
#include "webdav/ZynResManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zyn::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string OneChunk(std::string_view Body) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%zx\r\n", Body.size());
    return hex + std::string(Body) + "\r\n0\r\n\r\n";
}

class HostileExchange : public THostileClient {
protected:
    // A selected record, which the operations require.
    void Select() {
        Dav.SetPath("/dav/");
        Dav.AddResource("/dav/f")->FPath = "/dav/f";
        Dav.SetItemIndex(0);
    }
};

// A body kept in memory may hold at most MaxAnswerBody bytes, counted after
// decoding; a download into a file is not held to it.
TEST_F(HostileExchange, BodyInMemoryIsHeldToTheLimitADownloadIsNot) {
    constexpr std::int64_t Limit = 1000;
    const std::string atLimit(Limit, 'a');
    const std::string beyond(Limit + 1, 'b');
    const std::string bomb(1 << 20, '\0'); // a megabyte of zeros, about a kilobyte coded
    const std::string error = "Answer body larger than 1000 bytes";
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Error;
    };
    const TCase cases[] = {
        {"length at the limit", Http("200 OK", atLimit), ""},
        {"length one byte beyond", Http("200 OK", beyond), error},
        {"chunks one byte beyond",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + OneChunk(beyond), error},
        {"until the close, one byte beyond", "HTTP/1.1 200 OK\r\n\r\n" + beyond, error},
        {"deflate bomb", Http("200 OK", Deflate(bomb), "Content-Encoding: deflate\r\n"), error},
        {"deflated to the limit", Http("200 OK", Deflate(atLimit), "Content-Encoding: deflate\r\n"),
         ""},
    };
    Dav.MaxAnswerBody = Limit;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server({Answer(c.Bytes).Then(enKeepOpen), Answer(OkAnswer)});
        Connect(server.Port());
        EXPECT_EQ(Get(), c.Error);
        EXPECT_LE(Dav.FResponseBody.Size(), Limit);
        if (c.Error.empty())
            EXPECT_EQ(Dav.FResponseBody.Size(), Limit);
        else
            EXPECT_FALSE(Dav.Client().Connected());
        ExpectFollowUpWorks();
    }

    // A listing: the tree and the list stay empty.
    {
        TListingBuilder builder(LayOut(SavedAnswer("apache/chunked-listing.http")).Body);
        const std::string body = builder.Body(20);
        ASSERT_GT(body.size(), static_cast<std::size_t>(Limit));
        TScriptedServer server(
            {Answer(ApacheChunkedHead() + ApacheChunks(body)), Answer(OkAnswer)});
        Connect(server.Port());
        EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), error);
        EXPECT_EQ(Dav.Count(), 0);
        EXPECT_EQ(Dav.FReader.FRoot->FChildren.Count(), 0);
        EXPECT_FALSE(Dav.Client().Connected());
        ExpectFollowUpWorks();
    }

    // A download into a file takes the whole body, decoded too.
    TempDir dir;
    Select();
    for (const std::string& coding : {std::string(), std::string("deflate")}) {
        SCOPED_TRACE("download, coding '" + coding + "'");
        const std::string big(64 * Limit, 'd');
        const std::string lines = coding.empty() ? "" : "Content-Encoding: " + coding + "\r\n";
        TScriptedServer server(
            {Answer(Http("200 OK", coding.empty() ? big : Deflate(big), lines)), Answer(OkAnswer)});
        Connect(server.Port());
        const std::string file = dir.File("got");
        EXPECT_EQ(ErrorOf([&] { EXPECT_TRUE(Dav.Download(file)); }), "");
        EXPECT_EQ(fs::file_size(file), big.size());
        ExpectFollowUpWorks();
    }

    // The body of a refused download goes into memory, not into the file,
    // so it is held to the limit like any other; the local file stays.
    for (const TCase& c : cases) {
        if (c.Error.empty())
            continue;
        SCOPED_TRACE(std::string("refused download, ") + c.Name);
        std::string refused = c.Bytes;
        refused.replace(0, std::string("HTTP/1.1 200 OK").size(), "HTTP/1.1 404 Not Found");
        TScriptedServer server({Answer(refused).Then(enKeepOpen), Answer(OkAnswer)});
        Connect(server.Port());
        const std::string file = dir.File("kept");
        WriteFile(file, "local");
        EXPECT_EQ(ErrorOf([&] { Dav.Download(file); }), c.Error);
        EXPECT_LE(Dav.FResponseBody.Size(), Limit);
        EXPECT_EQ(ReadFile(file), "local");
        EXPECT_FALSE(Dav.Client().Connected());
        ExpectFollowUpWorks();
    }
}

// A coded body kept in memory may expand at most MaxAnswerExpansion times
// once past a mebibyte: a few kilobytes of deflate data stop there instead of
// filling the body limit, and a tree of it, with hundreds of times their size.
// Real listings, far less compressible, pass; a download into a file does too.
TEST_F(HostileExchange, CodedBodyInMemoryIsHeldToItsExpansion) {
    const std::string zeros(8 << 20, '\0'); // about 8 KB deflated: 1000 times
    TListingBuilder builder(LayOut(SavedAnswer("apache/chunked-listing.http")).Body);
    const std::string listing = builder.Body(4000); // several MB, about 30 times
    ASSERT_GT(listing.size(), std::size_t{2} << 20);
    const std::string error = "Answer body expands more than 200 times when decoded";
    struct TCase {
        const char* Name;
        std::string Coding;
        std::string Body;
        std::int64_t MaxExpansion;
        std::string Error;
    };
    const TCase cases[] = {
        {"deflated zeros", "deflate", zeros, TZynWebDav::DefaultMaxAnswerExpansion, error},
        {"gzip over deflate", "deflate, gzip", zeros, TZynWebDav::DefaultMaxAnswerExpansion, error},
        {"a deflated listing", "deflate", listing, TZynWebDav::DefaultMaxAnswerExpansion, ""},
        {"no expansion limit", "deflate", zeros, 0, ""},
        {"not coded", "", zeros, TZynWebDav::DefaultMaxAnswerExpansion, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string coded = c.Body;
        if (c.Coding == "deflate")
            coded = Deflate(coded);
        else if (c.Coding == "deflate, gzip")
            coded = Gzip(Deflate(coded));
        const std::string lines = c.Coding.empty() ? "" : "Content-Encoding: " + c.Coding + "\r\n";
        TScriptedServer server(
            {Answer(Http("200 OK", coded, lines)).Then(enKeepOpen), Answer(OkAnswer)});
        Connect(server.Port());
        Dav.MaxAnswerExpansion = c.MaxExpansion;
        EXPECT_EQ(Get(), c.Error);
        if (c.Error.empty()) {
            EXPECT_EQ(Dav.FResponseBody.Size(), static_cast<std::int64_t>(c.Body.size()));
        } else {
            // Stopped within the first blocks, not at the body limit.
            EXPECT_LE(Dav.FResponseBody.Size(), std::int64_t{2} << 20);
            EXPECT_FALSE(Dav.Client().Connected());
        }
        ExpectFollowUpWorks();
    }

    Dav.MaxAnswerExpansion = TZynWebDav::DefaultMaxAnswerExpansion;
    TempDir dir;
    Select();
    TScriptedServer server({Answer(Http("200 OK", Deflate(zeros), "Content-Encoding: deflate\r\n")),
                            Answer(OkAnswer)});
    Connect(server.Port());
    const std::string file = dir.File("zeros");
    EXPECT_EQ(ErrorOf([&] { EXPECT_TRUE(Dav.Download(file)); }), "");
    EXPECT_EQ(fs::file_size(file), zeros.size());
}

// A body stream whose memory runs out after a number of bytes.
class TScarceMemory final : public TForwardingStream {
public:
    explicit TScarceMemory(std::size_t Room) : TForwardingStream(FBytes), FRoom(Room) {}
    void Write(const void* Buffer, std::size_t Count) override {
        if (static_cast<std::size_t>(FBytes.Size()) + Count > FRoom)
            throw std::bad_alloc();
        FBytes.Write(Buffer, Count);
    }
    using TStream::Write;

private:
    std::size_t FRoom;
    TMemoryStream FBytes;
};

TEST_F(HostileExchange, AllocationFailureIsTheClassFamilysErrorAndTheClientGoesOn) {
    const std::string body(100000, 'x');
    struct TCase {
        const char* Name;
        std::string Bytes;
    };
    const TCase cases[] = {
        {"length", Http("200 OK", body)},
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + OneChunk(body)},
        {"deflate", Http("200 OK", Deflate(body), "Content-Encoding: deflate\r\n")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server({Answer(c.Bytes), Answer(OkAnswer)});
        Connect(server.Port());
        TScarceMemory scarce(1000);
        std::string error;
        EXPECT_NO_THROW(error = Get(scarce));
        EXPECT_EQ(error, "Out of memory during the exchange");
        EXPECT_FALSE(Dav.Client().Connected());
        ExpectFollowUpWorks();
    }
}

// A code outside 100 to 599 gives no telling where the answer ends: its
// "body" here holds a whole answer of its own, which must not become the
// answer to the next request.
TEST_F(HostileExchange, StatusCodeOutside100To599DropsTheConnection) {
    const std::string smuggled = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nEVIL";
    for (const char* code : {"000", "099", "600", "999", "-01"}) {
        SCOPED_TRACE(code);
        TScriptedServer server(
            {Answer(Http(std::string(code) + " Odd", smuggled)), Answer(OkAnswer)});
        Connect(server.Port());
        EXPECT_EQ(Get(), "");
        EXPECT_EQ(Dav.FStatusCode, -1);
        EXPECT_EQ(Dav.FStatusLine, std::string("HTTP/1.1 ") + code + " Odd");
        EXPECT_EQ(Dav.FResponseBody.Size(), 0);
        EXPECT_FALSE(Dav.Client().Connected());
        ExpectFollowUpWorks();
        EXPECT_EQ(server.Connections(), 2);
    }
}

// An answer that has no body by its kind (an interim one, 204, 304, the
// answer to HEAD) but announces one: what follows its head must not become
// the next answer. The answer stands; the connection goes.
TEST_F(HostileExchange, BodyAnnouncedByABodilessAnswerDropsTheConnection) {
    const std::string smuggled = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nEVIL";
    const std::string good = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ngood";
    struct TCase {
        const char* Name;
        TDAVMethod Method;
        std::string Bytes;
        std::int32_t Code; // of the answer that stands
        bool Drops;
    };
    const TCase cases[] = {
        {"204 with a length", dmDELETE, Http("204 No Content", smuggled), 204, true},
        {"304 with a length", dmGET, Http("304 Not Modified", smuggled), 304, true},
        {"204 chunked", dmDELETE,
         "HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n" + OneChunk(smuggled), 204,
         true},
        {"HEAD with a length", dmHEAD, Http("200 OK", smuggled), 200, true},
        {"204 with a negative length", dmDELETE,
         "HTTP/1.1 204 No Content\r\nContent-Length: -5\r\n\r\n" + smuggled, 204, true},
        // The interim answer's "body" is read as the final answer: nothing
        // tells otherwise, but the connection goes after it all the same.
        {"100 with a length", dmDELETE, Http("100 Continue", smuggled), 200, true},
        {"204 with a length of 0", dmDELETE, "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n",
         204, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server({Answer(c.Bytes), Answer(good)});
        Connect(server.Port());
        EXPECT_EQ(ErrorOf([&] {
                      Dav.PrepareRequest(c.Method, "/f");
                      Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
                  }),
                  "");
        EXPECT_EQ(Dav.FStatusCode, c.Code);
        if (c.Code != 200) {
            EXPECT_EQ(Dav.FResponseBody.Size(), 0);
        }
        EXPECT_EQ(Dav.Client().Connected(), !c.Drops);
        EXPECT_EQ(Get(), "");
        EXPECT_EQ(Dav.FStatusCode, 200);
        EXPECT_EQ(Dav.FResponseBody.DataString(), "good");
        EXPECT_EQ(server.Connections(), c.Drops ? 2 : 1);
    }
}

// A server that reads a request's head, answers at once and then closes
// the connection (with the body unread: a reset) or stops reading.
class TEarlyAnswerServer {
public:
    TEarlyAnswerServer(std::string Answer, bool CloseAfter)
        : FAnswer(std::move(Answer)), FCloseAfter(CloseAfter) {
        const TLoopbackListener listener = ListenOnLoopback(4);
        FListenFd = listener.Fd;
        FPort = listener.Port;
        FThread = std::thread([this] { Serve(); });
    }
    ~TEarlyAnswerServer() {
        FStop = true;
        FThread.join();
        ::close(FListenFd);
    }
    int Port() const { return FPort; }

private:
    bool Wait(int Fd) {
        for (int i = 0; i < 1000 && !FStop; ++i) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0)
                return true;
        }
        return false;
    }
    void Serve() {
        if (!Wait(FListenFd))
            return;
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && Wait(fd) && ::recv(fd, &c, 1, 0) == 1)
            head += c;
        if (!FAnswer.empty())
            (void)::send(fd, FAnswer.data(), FAnswer.size(), MSG_NOSIGNAL);
        if (!FCloseAfter)
            while (!FStop)
                std::this_thread::sleep_for(10ms);
        ::close(fd);
    }

    std::string FAnswer;
    bool FCloseAfter;
    int FListenFd = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

TEST_F(HostileExchange, AnswerSentBeforeTheUploadWasTakenIsTheResult) {
    const std::string denied =
        Http("401 Unauthorized", "no", "WWW-Authenticate: Basic realm=\"dav\"\r\n");
    const std::string tooLarge = Http("413 Payload Too Large", "big");
    struct TCase {
        const char* Name;
        std::string Answer;
        bool Close;
        std::int32_t Code; // 0: no answer, the send's error is raised
        std::string Body;
    };
    const TCase cases[] = {
        {"401, then a close", denied, true, 401, "no"},
        {"413, then no more reading", tooLarge, false, 413, "big"},
        {"a close without an answer", "", true, 0, ""},
        {"no more reading, no answer", "", false, 0, ""},
    };
    // Far more than the buffers of both ends take.
    const std::string upload(32 << 20, 'u');
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEarlyAnswerServer server(c.Answer, c.Close);
        Connect(server.Port(), 300);
        Dav.FStatusCode = 0;
        Dav.PrepareRequest(dmPUT, "/dav/big");
        Dav.FRequestBody.Write(upload);
        const std::string error =
            ErrorOf([&] { Dav.Execute(Dav.FRequestBody, Dav.FResponseBody); });
        if (c.Code != 0) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(Dav.FStatusCode, c.Code);
            EXPECT_EQ(Dav.FResponseBody.DataString(), c.Body);
        } else {
            const std::string where = "(127.0.0.1:" + std::to_string(server.Port()) + ")";
            EXPECT_TRUE(error == "Connection reset by the server " + where ||
                        error == "Connection closed by the server " + where ||
                        error == "Write timed out " + where)
                << error;
            EXPECT_EQ(Dav.FStatusCode, 0);
        }
        EXPECT_FALSE(Dav.Client().Connected());
        TScriptedServer next({Answer(OkAnswer)});
        Connect(next.Port());
        ExpectFollowUpWorks();
    }
}

// The user's Cancel while the early answer is read stays a Cancel: it is
// not taken for an answer that did not arrive whole, which would raise the
// failed send's error ("Write timed out") instead.
TEST_F(HostileExchange, CancelWhileReadingTheEarlyAnswerIsACancel) {
    const std::string denied = Http("401 Unauthorized", std::string(4 << 20, 'd'));
    for (bool close : {true, false}) {
        SCOPED_TRACE(close ? "answer, then a close" : "answer, then no more reading");
        TEarlyAnswerServer server(denied, close);
        Connect(server.Port(), 300);
        Dav.PrepareRequest(dmPUT, "/dav/big");
        Dav.FRequestBody.Write(std::string(32 << 20, 'u'));
        bool cancelled = false;
        Dav.FOnProgress = [&](TZynWebDav& Sender, const TTransferProgress& P) {
            if (P.Received > 0 && !cancelled) {
                cancelled = true;
                Sender.Cancel();
            }
        };
        const std::string error =
            ErrorOf([&] { Dav.Execute(Dav.FRequestBody, Dav.FResponseBody); });
        Dav.FOnProgress = nullptr;
        if (!cancelled) {
            // The system dropped the answer with the reset: no early answer was read.
            EXPECT_NE(error, "") << "the answer was read whole without a report";
            continue;
        }
        EXPECT_EQ(error, "Cancelled");
        EXPECT_FALSE(Dav.Client().Connected());
    }
}

// Every coding zlib can undo is undone, stacked in the order the server
// applied them, in either header; a coding it cannot undo leaves the body as
// received.
TEST_F(HostileExchange, StackedCodingsAreUndoneInOrder) {
    const std::string text =
        "<D:multistatus xmlns:D=\"DAV:\">" + std::string(5000, ' ') + "</D:multistatus>";
    const std::string twice = Deflate(Deflate(text));
    const std::string deflateThenGzip = Gzip(Deflate(text));
    const std::string chunked = "Transfer-Encoding: chunked\r\n";
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Body;
    };
    const TCase cases[] = {
        {"two deflate lines",
         Http("200 OK", twice, "Content-Encoding: deflate\r\nContent-Encoding: deflate\r\n"), text},
        {"deflate, deflate in one line",
         Http("200 OK", twice, "Content-Encoding: deflate, deflate\r\n"), text},
        {"deflate, then gzip",
         Http("200 OK", deflateThenGzip, "Content-Encoding: deflate, GZIP\r\n"), text},
        {"transfer coding gzip, chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + OneChunk(Gzip(text)),
         text},
        {"content deflate under transfer gzip",
         "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nTransfer-Encoding: gzip\r\n" + chunked +
             "\r\n" + OneChunk(deflateThenGzip),
         text},
        {"identity is no coding",
         Http("200 OK", Deflate(text), "Content-Encoding: identity, deflate\r\n"), text},
        {"a coding that cannot be undone keeps the body as received",
         Http("200 OK", twice, "Content-Encoding: deflate, br\r\n"), twice},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server({Answer(c.Bytes), Answer(OkAnswer)});
        Connect(server.Port());
        EXPECT_EQ(Get(), "");
        EXPECT_TRUE(Dav.FResponseBody.DataString() == c.Body)
            << Dav.FResponseBody.Size() << " bytes instead of " << c.Body.size();
        ExpectFollowUpWorks();
    }

    // Into a file as well: a download of a doubly coded body holds the text.
    TempDir dir;
    Select();
    TScriptedServer server({Answer(
        Http("200 OK", twice, "Content-Encoding: deflate\r\nContent-Encoding: deflate\r\n"))});
    Connect(server.Port());
    const std::string file = dir.File("got");
    EXPECT_TRUE(Dav.Download(file));
    EXPECT_EQ(ReadFile(file), text);
}

// Only a file whose size is its content can be uploaded: anything else is
// refused by the file error naming it, before anything is sent.
TEST_F(HostileExchange, UploadRefusesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct TCase {
        const char* Name;
        std::string File;
        std::string Reason;
    };
    const TCase cases[] = {
        {"FIFO without a writer", fifo, "Not a regular file"},
        {"directory", dir.Path(), "Is a directory"},
        {"character device", "/dev/null", "Not a regular file"},
        {"proc file", "/proc/self/status",
         "Not a regular file (its size is not that of its content)"},
    };
    TScriptedServer server({Answer(OkAnswer)});
    Connect(server.Port());
    Select();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // An open that waits for a writer is released after a while, so that
        // the case ends in its failure instead of a hang.
        std::atomic<bool> done{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 300 && !done; ++i)
                std::this_thread::sleep_for(10ms);
            if (!done) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                while (!done)
                    std::this_thread::sleep_for(10ms);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        const std::string error = ErrorOf([&] { Dav.Upload(c.File); });
        done = true;
        watchdog.join();
        EXPECT_EQ(error, "Cannot open file \"" + c.File + "\": " + c.Reason);
    }
    EXPECT_TRUE(server.Requests().empty());
    ExpectFollowUpWorks();
}

// In Basic credentials a colon ends the user name: "a:b" with "c" would
// send the same line as "a" with "b:c".
TEST_F(HostileExchange, UserNameHoldingAColonIsRefusedBeforeAnythingIsSent) {
    TScriptedServer server({Answer(OkAnswer), Answer(OkAnswer)});
    Connect(server.Port());
    struct TCase {
        const char* User;
        const char* Password;
        std::string Error;
    };
    const TCase cases[] = {
        {"a:b", "c", "User name \"a:b\" holds \":\", which Basic credentials cannot carry"},
        {":", "", "User name \":\" holds \":\", which Basic credentials cannot carry"},
        {"a", "b:c", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.User);
        Dav.SetUser(c.User);
        Dav.SetPassword(c.Password);
        EXPECT_EQ(Get(), c.Error);
    }
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].find("Authorization: Basic YTpiOmM=\r\n"), std::string::npos);
    Dav.SetUser("");
    ExpectFollowUpWorks();
}

} // namespace
} // namespace zyn::test
