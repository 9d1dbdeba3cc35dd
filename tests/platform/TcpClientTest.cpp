// The blocking TCP client against the scripted loopback server: connecting
// and its errors, buffered line reads, counted and close-delimited reads,
// whole-stream writes, time limits and the idle-connection check.
#include "platform/TcpClient.h"
#include "platform/Errors.h"
#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zyn {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::TScriptedServer;

// A request the scripted server reads as one whole request.
constexpr std::string_view Ping = "GET / HTTP/1.1\r\n\r\n";

// The place that ends the client's error texts. It matches only while the client's Host is the
// literal that Open sets, since the texts carry the host as it was given.
std::string Where(const TScriptedServer& S) {
    return "127.0.0.1:" + std::to_string(S.Port());
}

// The read limit of five seconds is set before connecting, so an answer that never comes ends in a
// timeout error instead of a hanging test. Tests that need a shorter limit set it after this call.
// A client that is already connected may be passed too: Connect drops the old connection first.
void Open(TTcpClient& C, const TScriptedServer& S) {
    C.Host = "127.0.0.1";
    C.Port = S.Port();
    C.ReadTimeoutMs = 5000;
    C.Connect();
}

// A loopback port with nobody listening on it.
std::int32_t ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0 from this initialisation, so bind lets the kernel pick a free port, which
    // getsockname then reads back. The socket never listens, so a connect to that port is refused.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Checks type and text in one go: an exception that is not an E passes through and fails the test,
// and a call that throws nothing gives a text that none of the expected messages equals.
template <typename E, typename F> std::string MessageOf(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(TcpClient, ConnectFailuresNameReasonAndPlaceAndLeaveNoConnection) {
    TTcpClient c;
    c.Host = "127.0.0.1";
    c.Port = ClosedPort();
    EXPECT_EQ(MessageOf<ESocketError>([&] { c.Connect(); }),
              "Connection refused (127.0.0.1:" + std::to_string(c.Port) + ")");
    EXPECT_FALSE(c.Connected());

    // Names under .invalid are reserved and do not resolve, so this connect fails at the name
    // lookup. Only the place is checked here, not the wording of the reason.
    c.Host = "no-such-host.invalid";
    c.Port = 80;
    std::string msg = MessageOf<ESocketError>([&] { c.Connect(); });
    EXPECT_NE(msg.find("(no-such-host.invalid:80)"), std::string::npos) << msg;
    EXPECT_FALSE(c.Connected());

    c.Host = "127.0.0.1";
    // The largest port is 65535. Cut to 16 bits, 70000 would become 4464 and the client would try
    // a different port, so the value has to be refused as it stands.
    c.Port = 70000;
    EXPECT_EQ(MessageOf<ESocketError>([&] { c.Connect(); }), "Invalid port (127.0.0.1:70000)");
}

TEST(TcpClient, ConnectsByNameAndReconnectsFresh) {
    TScriptedServer server({Answer("one\n"), Answer("two\n")});
    TTcpClient c;
    c.Host = "localhost";
    c.Port = server.Port();
    c.Connect();
    EXPECT_TRUE(c.Connected());
    c.Write(Ping);
    EXPECT_EQ(c.ReadLn(), "one");
    c.Connect(); // closes the first connection, opens a second
    c.Write(Ping);
    EXPECT_EQ(c.ReadLn(), "two");
    EXPECT_EQ(server.Connections(), 2);
    c.Disconnect();
    EXPECT_FALSE(c.Connected());
    c.Disconnect(); // no error when none is open
    // The error names the host as it was set, not the address the lookup found, and can still do
    // so after the disconnect.
    EXPECT_EQ(MessageOf<ESocketError>([&] { c.Write("x"); }),
              "Not connected (localhost:" + std::to_string(server.Port()) + ")");
}

// Only the CR directly before the LF belongs to the line end, so "c\r\r\n" gives "c\r", while
// "\r\n" and a lone "\n" both give an empty line. "last" has no LF and so never counts as a line.
TEST(TcpClient, LineReadsDropLfAndOneCrAcrossPieces) {
    // One byte per piece: every line is assembled from several receives.
    const std::string bytes = "a\r\nb\nc\r\r\n\r\n\nlast";
    // With one-byte pieces a CR can arrive before its LF, so it may be dropped only once the LF is
    // there. The results must not depend on how the bytes are cut up.
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        TScriptedServer server({Answer(bytes).Slowly(piece, 0ms).Then(test::enClose)});
        TTcpClient c;
        Open(c, server);
        c.Write(Ping);
        EXPECT_EQ(c.ReadLn(), "a");
        EXPECT_EQ(c.ReadLn(), "b");
        EXPECT_EQ(c.ReadLn(), "c\r");
        EXPECT_EQ(c.ReadLn(), "");
        EXPECT_EQ(c.ReadLn(), "");
        // The partial last line is lost with the closed connection.
        EXPECT_EQ(MessageOf<EConnectionClosed>([&] { c.ReadLn(); }),
                  "Connection closed by the server (" + Where(server) + ")");
        EXPECT_FALSE(c.Connected());
    }
}

TEST(TcpClient, LineLongerThanTheLimitIsRefused) {
    std::string longLine(300000, 'x'); // longer than one receive buffer
    TScriptedServer server({Answer(longLine + "\nshort\n" + longLine + "\n")});
    TTcpClient c;
    Open(c, server);
    c.Write(Ping);
    std::string line;
    // The limit is inclusive and does not count the LF: 300000 bytes pass a limit of 300000, as
    // the five of "short" pass a limit of 5 below. The second call also shows that the old content
    // of the string is replaced, not appended to.
    EXPECT_TRUE(c.ReadLn(line, 300000));
    EXPECT_EQ(line, longLine);
    EXPECT_TRUE(c.ReadLn(line, 5));
    EXPECT_EQ(line, "short");
    EXPECT_EQ(MessageOf<EProtocolError>([&] { c.ReadLn(1000); }),
              "Line longer than 1000 bytes (" + Where(server) + ")");
}

TEST(TcpClient, CountedReadTakesExactlyNBytesAtTheStreamPosition) {
    TScriptedServer server({Answer("0123456789rest\n")});
    TTcpClient c;
    Open(c, server);
    c.Write(Ping);
    TMemoryStream s("ab");
    // From position 1 the ten digits overwrite "b" and extend the stream, so it ends up with 1 +
    // 10 = 11 bytes.
    s.SetPosition(1);
    c.ReadStream(s, 10);
    EXPECT_EQ(s.DataString(), "a0123456789");
    // These bytes may have been received together with the digits, so the counted read must leave
    // them for the next line read.
    EXPECT_EQ(c.ReadLn(), "rest");
    // A count of zero has to return without waiting, as the server sends nothing more.
    c.ReadStream(s, 0);
    EXPECT_EQ(s.Size(), 11);
}

TEST(TcpClient, LargeCountedReadArrivesWholeInBlocks) {
    // The odd 17 bytes make the last block a partial one.
    std::string body(5 * 1024 * 1024 + 17, '\0');
    // i * 7 alone repeats every 256 bytes. Adding i >> 12 raises the values by one every 4096
    // bytes, so offset 0 holds 0 and offset 4096 holds 1, and a block that lands in its
    // neighbour's place shows up.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7 + (i >> 12));
    TScriptedServer server({Answer(body + "end\n")});
    TTcpClient c;
    Open(c, server);
    c.Write(Ping);
    TMemoryStream s;
    c.ReadStream(s, static_cast<std::int64_t>(body.size()));
    // Compared as a truth value, so that a mismatch does not print megabytes of body.
    EXPECT_TRUE(s.View() == body);
    EXPECT_EQ(c.ReadLn(), "end");
}

TEST(TcpClient, CountedReadCutShortRaisesTheClosedError) {
    TScriptedServer server({Answer("12345").Then(test::enClose)});
    TTcpClient c;
    Open(c, server);
    c.Write(Ping);
    TMemoryStream s;
    EXPECT_EQ(MessageOf<EConnectionClosed>([&] { c.ReadStream(s, 6); }),
              "Connection closed by the server (" + Where(server) + ")");
    EXPECT_EQ(s.DataString(), "12345"); // what arrived stays
    EXPECT_FALSE(c.Connected());
}

TEST(TcpClient, ResetDuringAReadRaisesTheClosedError) {
    TScriptedServer server({Answer("partial").Then(test::enReset)});
    TTcpClient c;
    Open(c, server);
    c.Write(Ping);
    TMemoryStream s;
    // A reset must surface as the same exception type as an orderly close, so a caller handles a
    // lost connection in one place.
    EXPECT_THROW(c.ReadStream(s, 100), EConnectionClosed);
    EXPECT_FALSE(c.Connected());
}

TEST(TcpClient, ReadUntilCloseTakesEverythingAndReleasesTheConnection) {
    TScriptedServer server({Answer("head\nbody bytes\nmore").Slowly(4, 1ms).Then(test::enClose)});
    TTcpClient c;
    Open(c, server);
    c.Write(Ping);
    EXPECT_EQ(c.ReadLn(), "head");
    TMemoryStream s;
    // In pieces of four bytes the LF after "head" travels with "bod", so the read has to begin
    // with what the line read left in the buffer. The close is the regular end here and raises
    // nothing: 10 + 1 + 4 = 15 bytes.
    EXPECT_EQ(c.ReadStreamUntilClose(s), 15);
    EXPECT_EQ(s.DataString(), "body bytes\nmore");
    EXPECT_FALSE(c.Connected());
}

TEST(TcpClient, ReadTimeLimitEndsASilentWait) {
    TScriptedServer server({test::Silence(), Answer("ok\n")});
    TTcpClient c;
    Open(c, server);
    // Open has already connected with the longer limit, so the new value must take effect on a
    // live connection.
    c.ReadTimeoutMs = 150;
    c.Write(Ping);
    EXPECT_EQ(MessageOf<ETimeoutError>([&] { c.ReadLn(); }),
              "Read timed out (" + Where(server) + ")");
    // The limit is on inactivity: a slow but steady answer still completes.
    c.Connect();
    // Eleven bytes sent 30 ms apart take about 300 ms, twice the limit set below, while each
    // single wait stays well under it.
    TScriptedServer slow({Answer("abcdefghij\n").Slowly(1, 30ms)});
    Open(c, slow);
    // Open has put the limit back to 5000, so it is shortened again.
    c.ReadTimeoutMs = 150;
    c.Write(Ping);
    EXPECT_EQ(c.ReadLn(), "abcdefghij");
}

TEST(TcpClient, ConnectTimeLimitEndsAConnectThatNeverCompletes) {
    // A listener with a full backlog that never accepts drops further SYNs.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<std::unique_ptr<TTcpClient>> fillers;
    std::string msg;
    // How many connects the kernel completes despite a backlog of 0 varies, so up to eight are
    // tried and the first timeout ends the loop.
    for (int i = 0; i < 8 && msg.empty(); ++i) {
        auto c = std::make_unique<TTcpClient>();
        c->Host = "127.0.0.1";
        c->Port = ntohs(a.sin_port);
        c->ConnectTimeoutMs = 200;
        try {
            c->Connect();
        } catch (const ETimeoutError& e) {
            msg = e.what();
        }
        // The clients are kept alive because a destroyed one would no longer hold its place in the
        // backlog.
        fillers.push_back(std::move(c));
    }
    ::close(fd);
    if (msg.empty())
        GTEST_SKIP() << "this system completed every connect to a full backlog";
    EXPECT_EQ(msg, "Connect timed out (127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + ")");
}

// Stray bytes make a connection as unusable as a close does: the next request would take them for
// the start of its own answer. They are sent along with "a", so they may sit in the client's
// buffer or still in the socket, and the check has to notice both.
TEST(TcpClient, StaleCheckSeesCloseResetAndStrayBytesWithoutBlocking) {
    struct Case {
        const char* Name;
        test::TScriptedAnswer Script;
        bool Stale;
    };
    const Case cases[] = {
        {"kept open", Answer("a\n"), false},
        {"closed", Answer("a\n").Then(test::enClose), true},
        {"reset", Answer("a\n").Then(test::enReset), true},
        {"stray bytes", Answer("a\nHTTP/1.1 408 Request Timeout\r\n"), true},
        {"idle close", Answer("a\n").IdleCloseAfter(50ms), true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        TScriptedServer server({tc.Script});
        TTcpClient c;
        Open(c, server);
        EXPECT_FALSE(c.IsStale());
        c.Write(Ping);
        EXPECT_EQ(c.ReadLn(), "a");
        if (tc.Stale) {
            // The server's move reaches us after a moment; poll, bounded.
            bool stale = false;
            // At most 200 rounds of 10 ms, about two seconds.
            for (int i = 0; i < 200 && !stale; ++i) {
                stale = c.IsStale();
                if (!stale)
                    std::this_thread::sleep_for(10ms);
            }
            EXPECT_TRUE(stale);
        } else {
            std::this_thread::sleep_for(50ms);
            EXPECT_FALSE(c.IsStale());
        }
        // This holds for stale connections too: the check only reports, and dropping the
        // connection is left to the caller.
        EXPECT_TRUE(c.Connected()); // the check itself reads nothing
    }
}

// A local file of the given bytes, removed with the object.
struct TLocalFile {
    explicit TLocalFile(const std::string& Bytes) {
        char name[] = "/tmp/zyn-tcp-stream-XXXXXX";
        // mkstemp replaces the X characters in place, which needs a writable array, and Name is
        // taken from it afterwards.
        const int fd = ::mkstemp(name);
        if (fd < 0 || ::write(fd, Bytes.data(), Bytes.size()) != static_cast<ssize_t>(Bytes.size()))
            throw std::runtime_error("cannot write a temporary file");
        ::close(fd);
        Name = name;
    }
    ~TLocalFile() { ::unlink(Name.c_str()); }
    std::string Name;
};

TEST(TcpClient, StreamWriteSendsTheWholeStreamFromItsFirstByte) {
    std::string body(3 * 1024 * 1024 + 5, '\0');
    // 251 shares no factor with power-of-two block sizes (4096 % 251 is 80), so a lost or repeated
    // block shifts the pattern and is noticed.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i % 251);
    const std::string head =
        "PUT / HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    const TLocalFile local(body);
    // A memory stream goes out from its buffer, a file from the page cache.
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file stream" : "memory stream");
        TScriptedServer server({Answer("ok\n")});
        TTcpClient c;
        Open(c, server);
        std::unique_ptr<TStream> s;
        if (fromFile)
            s = std::make_unique<TFileStream>(local.Name, TFileStream::fmOpenRead);
        else
            s = std::make_unique<TMemoryStream>(body);
        s->SetPosition(1000); // the position does not matter
        c.Write(head, true);
        c.WriteStream(*s);
        // Both ways of sending must leave the stream at its end, even if the bytes were not
        // fetched through Read.
        EXPECT_EQ(s->Position(), s->Size());
        EXPECT_EQ(c.ReadLn(), "ok");
        // Waits until the request is recorded, and ends the test if it never is, before the first
        // entry is accessed.
        ASSERT_TRUE(server.WaitForRequests(1));
        EXPECT_TRUE(server.Requests()[0] == head + body);
    }
}

TEST(TcpClient, StreamWriteOfAFileShorterThanTheCountRaisesAFileError) {
    // A file cut after its size was sent in the head.
    const TLocalFile local("abcd");
    TFileStream s(local.Name, TFileStream::fmOpenRead);
    TScriptedServer server;
    TTcpClient c;
    Open(c, server);
    // The count given, not the file's size, sets how much is owed. The failure is a file error
    // because the local data ran out while the connection was intact.
    EXPECT_EQ(MessageOf<EFileError>([&] { c.WriteStream(s, 10); }),
              "The request body ended after 4 of 10 bytes");
}

TEST(TcpClient, StreamWriteOfAShortStreamRaisesAFileError) {
    // A stream that reports more bytes than it yields (a file cut meanwhile).
    class TShortStream : public TStream {
    public:
        std::int64_t Size() const override { return 10; }
        std::int64_t Position() const override { return FPos; }
        void SetPosition(std::int64_t P) override { FPos = P; }
        void SetSize(std::int64_t) override {}
        std::size_t Read(void* B, std::size_t N) override {
            // The first call yields min(N, 4) bytes. Once FPos is 4 the result is 0, the end of
            // the stream, and the test on FPos keeps 4 - FPos from going negative and turning into
            // a huge unsigned count.
            std::size_t n = FPos < 4 ? std::min<std::size_t>(N, 4 - FPos) : 0;
            std::fill_n(static_cast<char*>(B), n, 'z');
            FPos += static_cast<std::int64_t>(n);
            return n;
        }
        void Write(const void*, std::size_t) override {}
        std::int64_t FPos = 0;
    } s;
    TScriptedServer server;
    TTcpClient c;
    Open(c, server);
    // Without a count the client goes by Size(), so ten bytes are expected and four arrive.
    EXPECT_EQ(MessageOf<EFileError>([&] { c.WriteStream(s); }),
              "The request body ended after 4 of 10 bytes");
}

TEST(TcpClient, WriteTimeLimitEndsASendThatThePeerNeverTakes) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    TTcpClient c;
    c.Host = "socketpair";
    // The client takes over this end, and the test closes only the other one.
    c.AdoptSocket(sv[0]);
    // The same limit bounds writes. Nobody reads from sv[1], so the send stalls once the socket
    // buffers are full.
    c.ReadTimeoutMs = 100;
    TMemoryStream big(std::string(16 << 20, 'b')); // more than any socket buffer
    EXPECT_EQ(MessageOf<ETimeoutError>([&] { c.WriteStream(big); }),
              "Write timed out (socketpair:0)");
    ::close(sv[1]);
}

TEST(TcpClient, AdoptedSocketpairEndReadsLikeAConnection) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const std::string bytes = "HTTP/1.1 200 OK\r\n\r\nxyz";
    // So few bytes fit into the socket buffer, so the write returns before anyone reads, and they
    // stay readable after this end is closed.
    ASSERT_EQ(::write(sv[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(sv[1]);
    TTcpClient c;
    c.Host = "socketpair";
    c.AdoptSocket(sv[0]);
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(c.ReadLn(), "HTTP/1.1 200 OK");
    EXPECT_EQ(c.ReadLn(), "");
    TMemoryStream s;
    EXPECT_EQ(c.ReadStreamUntilClose(s), 3);
    EXPECT_FALSE(c.Connected());
}

} // namespace
} // namespace zyn
