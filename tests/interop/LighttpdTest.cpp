// lighttpd 1.4.69 particulars: the lock request it never answers, and the
// deflate-compressed answers of its mod_deflate.
#include "tests/interop/InteropSupport.h"

#include "platform/Errors.h"
#include "platform/TcpClient.h"

#include <filesystem>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

bool Contains(const TStringList& Lines, const std::string& Line) {
    for (int I = 0; I < Lines.Count(); ++I)
        if (Lines[I] == Line)
            return true;
    return false;
}

// lighttpd spins in its Timeout parser on "Infinite, Second-4100000000" and
// never answers. The client's read time-out ends the wait with a clear
// error, drops the connection and keeps the last answer's status; once the
// server is running again, the same client lists on a fresh connection.
TEST(Lighttpd, UnansweredLockEndsInReadTimeout) {
    ZYN_REQUIRE_SERVER(ServerKind::Lighttpd);
    TempDir Seed;
    WriteFile(Seed.File("a b.txt"), "a space\n");
    DavServerOptions Options;
    Options.Kind = ServerKind::Lighttpd;
    Options.SeedDir = Seed.Path();
    DavServer Server(Options);

    TZynWebDav Dav;
    Point(Dav, Server);
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207);
    ASSERT_NE(SelectByName(Dav, "a b.txt"), nullptr) << ListedNames(Dav);

    const int DefaultTimeout = Dav.Client().ReadTimeoutMs;
    Dav.Client().ReadTimeoutMs = 2000; // short, so the test does not wait a minute
    try {
        Dav.LockResource("My Lock", ltWrite, lsExclusive);
        FAIL() << "lighttpd answered the lock: " << Dav.FStatusLine;
    } catch (const ETimeoutError& Error) {
        EXPECT_STREQ(Error.what(),
                     ("Read timed out (127.0.0.1:" + std::to_string(Server.Port()) + ")").c_str());
    }
    EXPECT_TRUE(Contains(Dav.FRequestHeaders, "Timeout: Infinite, Second-4100000000"));
    EXPECT_FALSE(Dav.Client().Connected());
    EXPECT_EQ(Dav.FStatusCode, 207); // no status line was read
    EXPECT_EQ(Dav.FResponseHeaders.Count(), 0);

    Server.Restart(); // the spinning server answers nobody any more
    Dav.Client().ReadTimeoutMs = DefaultTimeout;
    Dav.Connect();
    Dav.Refresh();
    EXPECT_EQ(Dav.FStatusCode, 207);
    EXPECT_NE(SelectByName(Dav, "a b.txt"), nullptr) << ListedNames(Dav);
}

// With mod_deflate lighttpd compresses the 207 listing and GET bodies
// (Content-Encoding: deflate, zlib format) for the client's
// "Accept-Encoding: deflate". The client stores them decoded.
TEST(Lighttpd, DeflateAnswersAreDecoded) {
    ZYN_REQUIRE_SERVER(ServerKind::Lighttpd);
    if (!DavServer::DeflateAvailable())
        GTEST_SKIP() << "lighttpd-mod-deflate is not installed";
    std::string Story;
    for (int I = 0; Story.size() < 200000; ++I)
        Story += "line " + std::to_string(I) + " of a text that compresses well\n";
    TempDir Seed;
    WriteFile(Seed.File("story.txt"), Story);
    WriteFile(Seed.File("a b.txt"), "a space\n");
    for (int I = 0; I < 40; ++I)
        WriteFile(Seed.File("file-" + std::to_string(I) + ".txt"), std::to_string(I));
    DavServerOptions Options;
    Options.Kind = ServerKind::Lighttpd;
    Options.Deflate = true;
    Options.SeedDir = Seed.Path();
    DavServer Server(Options);
    TempDir Local;

    TZynWebDav Dav;
    Point(Dav, Server);
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207);
    ASSERT_EQ(ResponseHeader(Dav, "Content-Encoding"), "deflate")
        << "lighttpd did not compress the listing, so nothing is tested";
    EXPECT_EQ(Dav.FResponseBody.DataString().rfind("<?xml", 0), 0u);
    EXPECT_EQ(Dav.Count(), 1 + 2 + 40) << ListedNames(Dav);
    TResourcePtr R = SelectByName(Dav, "story.txt");
    ASSERT_NE(R, nullptr) << ListedNames(Dav);
    EXPECT_EQ(R->FContentLength, static_cast<std::int64_t>(Story.size()));

    const std::string Down = Local.File("story.txt");
    EXPECT_TRUE(Dav.Download(Down));
    EXPECT_EQ(ResponseHeader(Dav, "Content-Encoding"), "deflate");
    EXPECT_TRUE(ReadFile(Down) == Story) << "the download was not decoded";

    // The compressed bodies were read to their exact end: the kept-alive
    // connection carries the next exchange.
    const auto Ports = ClientPortsTo(Dav);
    Probe(Dav);
    EXPECT_EQ(Dav.FStatusCode, 207);
    EXPECT_EQ(ClientPortsTo(Dav), Ports);
}

} // namespace
} // namespace zyn::test
