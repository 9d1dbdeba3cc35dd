// The life of a collection through the client's public operations, on each
// of the five servers: list, create a collection, upload new and overwrite,
// list, download and compare, lock, list and read the lock entry, unlock,
// delete a file and a non-empty collection, and list /auth/ without and with
// credentials; over plain HTTP on all five and over TLS on the three that
// serve it. What differs between servers is data in one table.
#include "tests/interop/InteropSupport.h"
#include "tests/support/RecordText.h"

#include "platform/TcpClient.h"

#include <filesystem>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

struct TServerExpectations {
    ServerKind Kind;
    // A listed collection carries a getcontentlength (lighttpd: the
    // directory's inode size); elsewhere it stays -1.
    bool CollectionLength;
    int PutNew;
    int PutOverwrite;
    // The client's own lock request (Timeout: Infinite, Second-4100000000)
    // is never answered (lighttpd 1.4.69 spins in its Timeout parser; see
    // LighttpdTest); the round trip then locks with Second-3600 instead.
    bool LockHangs;
    // Listings report the active lock (rclone reports no lockdiscovery).
    bool ReportsLocks;
    // The owner text of the listed lock entry.
    const char* Owner;
    // The answer to UNLOCK with the token the listing gave.
    int Unlock;
    int DeleteFile;
    int DeleteCollection;
};

// clang-format off
const TServerExpectations Matrix[] = {
    // Kind                CollLen PutNew Overwr Hangs  Locks  Owner              Unlock DelF DelC
    {ServerKind::Apache,   false,  201,   204,   false, true,  "owner=My Lock\r", 204,   204, 204},
    {ServerKind::Lighttpd, true,   201,   204,   true,  true,  "owner=\r",        204,   204, 204},
    {ServerKind::Nginx,    false,  201,   204,   false, true,  "",                204,   204, 204},
    // rclone lists no lock, so the client unlocks with an empty token.
    {ServerKind::Rclone,   false,  201,   201,   false, false, "",                409,   204, 204},
    {ServerKind::NodeDav,  false,  201,   200,   false, true,  "owner=My Lock\r", 204,   200, 200},
};
// clang-format on

// The servers that also run the round trip over TLS, with the same expectations.
const ServerKind TlsServers[] = {ServerKind::Apache, ServerKind::Nginx, ServerKind::Rclone};

struct TRoundTripCase {
    TServerExpectations E;
    bool Tls;
};

std::vector<TRoundTripCase> RoundTripCases() {
    std::vector<TRoundTripCase> cases;
    for (const TServerExpectations& E : Matrix)
        cases.push_back({E, false});
    for (const TServerExpectations& E : Matrix)
        for (ServerKind K : TlsServers)
            if (E.Kind == K)
                cases.push_back({E, true});
    return cases;
}

// Test names and failure messages show the server, not the bytes.
void PrintTo(const TRoundTripCase& C, std::ostream* Out) {
    *Out << DavServer::Name(C.E.Kind) << (C.Tls ? " over TLS" : "");
}

struct TSeedEntry {
    const char* Name;
    const char* Content; // nullptr for a collection
};

// The served folder at the start: a sub-collection holding a file, and
// files whose names need escaping (space, plus, ampersand, a non-ASCII
// letter) and an empty one.
const TSeedEntry Seed[] = {
    {"sub", nullptr},
    {"a b.txt", "a space\n"},
    {"a+b.txt", "a plus sign\n"},
    {"x&y.txt", "an ampersand\n"},
    {"caf\xC3\xA9.txt", "an accent\n"},
    {"empty.txt", ""},
};

std::string Answer(const TZynWebDav& Dav) {
    return Dav.FStatusLine + "\n" + Dav.FResponseBody.DataString().substr(0, 2000);
}

class RoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

TEST_P(RoundTrip, LifeOfACollection) {
    const TServerExpectations& E = GetParam().E;
    ZYN_REQUIRE_SERVER(E.Kind);
    if (GetParam().Tls)
        ZYN_REQUIRE_TLS_SERVER(E.Kind);
    TempDir SeedDir;
    for (const TSeedEntry& S : Seed) {
        if (S.Content == nullptr) {
            fs::create_directory(SeedDir.File(S.Name));
            WriteFile(SeedDir.File(S.Name) + "/inner.txt", "inside\n");
        } else {
            WriteFile(SeedDir.File(S.Name), S.Content);
        }
    }
    DavServerOptions Options;
    Options.Kind = E.Kind;
    Options.SeedDir = SeedDir.Path();
    Options.Tls = GetParam().Tls;
    DavServer Server(Options);
    const std::string Data = Server.DataDir();
    TempDir Local;
    TZynWebDav Dav;

    // List: the collection itself first, then one record per entry.
    Point(Dav, Server);
    EXPECT_EQ(Dav.Client().SecureConnected(), GetParam().Tls);
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207) << Answer(Dav);
    ASSERT_EQ(Dav.Count(), 1 + static_cast<int>(std::size(Seed))) << ListedNames(Dav);
    EXPECT_EQ(Dav.GetResource(0)->FName, ".");
    EXPECT_TRUE(IsDirectory(*Dav.GetResource(0)));
    for (const TSeedEntry& S : Seed) {
        SCOPED_TRACE(S.Name);
        TResourcePtr R = SelectByName(Dav, S.Name);
        ASSERT_NE(R, nullptr) << ListedNames(Dav);
        EXPECT_EQ(IsDirectory(*R), S.Content == nullptr);
        if (S.Content != nullptr)
            EXPECT_EQ(R->FContentLength, static_cast<std::int64_t>(std::string(S.Content).size()));
        else if (E.CollectionLength)
            EXPECT_GE(R->FContentLength, 0);
        else
            EXPECT_EQ(R->FContentLength, -1);
        EXPECT_EQ(StatusCode(*R), 200);
        EXPECT_EQ(R->FLockEntry.FLockType, ltNone);
    }

    // MKCOL while the listed collection is selected, as after "Get list".
    Dav.SetItemIndex(0);
    EXPECT_TRUE(Dav.CreateCollection("newcol")) << Answer(Dav);
    EXPECT_TRUE(fs::is_directory(Data + "/newcol"));

    // Upload a new file, then overwrite it.
    const std::string Upload = Local.File("up load.txt");
    const std::string First = "first version\n", Second = "second, longer version\r\n\x01\xff";
    WriteFile(Upload, First);
    EXPECT_TRUE(Dav.Upload(Upload)) << Answer(Dav);
    EXPECT_EQ(Dav.FStatusCode, E.PutNew);
    WriteFile(Upload, Second);
    EXPECT_TRUE(Dav.Upload(Upload)) << Answer(Dav);
    EXPECT_EQ(Dav.FStatusCode, E.PutOverwrite);
    EXPECT_EQ(Dav.FRequestHeaders[0], "PUT /dav/up%20load.txt HTTP/1.1");
    EXPECT_EQ(ReadFile(Data + "/up load.txt"), Second);

    // List and find both new entries; download the file and compare.
    Dav.Connect();
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207) << Answer(Dav);
    TResourcePtr Col = SelectByName(Dav, "newcol");
    ASSERT_NE(Col, nullptr) << ListedNames(Dav);
    EXPECT_TRUE(IsDirectory(*Col));
    TResourcePtr Up = SelectByName(Dav, "up load.txt");
    ASSERT_NE(Up, nullptr) << ListedNames(Dav);
    EXPECT_EQ(Up->FContentLength, static_cast<std::int64_t>(Second.size()));
    const std::string Down = Local.File("down.txt");
    EXPECT_TRUE(Dav.Download(Down)) << Dav.FStatusLine;
    EXPECT_TRUE(ReadFile(Down) == Second) << "downloaded bytes differ";

    // Lock "a b.txt" and find the lock in the next listing.
    ASSERT_NE(SelectByName(Dav, "a b.txt"), nullptr);
    if (E.LockHangs) {
        Exchange(Dav, dmLOCK, Dav.Selected()->FPath, {"Timeout: Second-3600"}, LockBody);
        EXPECT_EQ(Dav.FStatusCode, 200) << Answer(Dav);
    } else {
        EXPECT_TRUE(Dav.LockResource("My Lock", ltWrite, lsExclusive)) << Answer(Dav);
    }
    std::string Token = ResponseHeader(Dav, "Lock-Token");
    if (Token.size() >= 2 && Token.front() == '<' && Token.back() == '>')
        Token = Token.substr(1, Token.size() - 2);
    EXPECT_FALSE(Token.empty());

    Dav.Connect();
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207) << Answer(Dav);
    TResourcePtr Locked = SelectByName(Dav, "a b.txt");
    ASSERT_NE(Locked, nullptr) << ListedNames(Dav);
    if (E.ReportsLocks) {
        EXPECT_EQ(Locked->FLockEntry.FLockType, ltWrite);
        EXPECT_EQ(Locked->FLockEntry.FLockScope, lsExclusive);
        EXPECT_EQ(Locked->FLockEntry.FOwner, E.Owner);
        EXPECT_EQ(Locked->FLockEntry.FLockToken, Token);
    } else {
        EXPECT_EQ(Locked->FLockEntry.FLockType, ltNone);
        EXPECT_EQ(Locked->FLockEntry.FLockToken, "");
    }

    // Listed without the tree and without the body: the same records, the
    // lock included (its timeout counts down in between).
    TZynWebDav Lean;
    Lean.SetKeepListingTree(false);
    Lean.SetKeepListingBody(false);
    Point(Lean, Server);
    Lean.Refresh();
    // Matched by href: node webdav-server lists a collection's members in
    // no fixed order from one listing to the next.
    ASSERT_EQ(Lean.Count(), Dav.Count()) << ListedNames(Lean);
    for (int i = 0; i < Dav.Count(); ++i) {
        const TResource& listed = *Dav.GetResource(i);
        TResourcePtr lean;
        for (int j = 0; j < Lean.Count() && !lean; ++j)
            if (Lean.GetResource(j)->FHRef == listed.FHRef)
                lean = Lean.GetResource(j);
        ASSERT_NE(lean, nullptr) << listed.FHRef << " missing from " << ListedNames(Lean);
        TResource same = *lean;
        same.FListIndex = listed.FListIndex; // its place may differ, nothing else
        EXPECT_EQ(RecordText(same, false), RecordText(listed, false));
    }

    // Unlock with the listed token.
    EXPECT_EQ(Dav.UnlockResource(), E.Unlock == 204) << Answer(Dav);
    EXPECT_EQ(Dav.FStatusCode, E.Unlock) << Answer(Dav);
    if (E.ReportsLocks) {
        Dav.Connect();
        Dav.Refresh();
        TResourcePtr Unlocked = SelectByName(Dav, "a b.txt");
        ASSERT_NE(Unlocked, nullptr) << ListedNames(Dav);
        EXPECT_EQ(Unlocked->FLockEntry.FLockType, ltNone);
    }

    // Delete a file and a collection that is not empty (Depth: infinity).
    ASSERT_NE(SelectByName(Dav, "x&y.txt"), nullptr) << ListedNames(Dav);
    EXPECT_TRUE(Dav.DeleteResource()) << Answer(Dav);
    EXPECT_EQ(Dav.FStatusCode, E.DeleteFile);
    EXPECT_FALSE(fs::exists(Data + "/x&y.txt"));
    ASSERT_NE(SelectByName(Dav, "sub"), nullptr) << ListedNames(Dav);
    EXPECT_TRUE(Dav.DeleteResource()) << Answer(Dav);
    EXPECT_EQ(Dav.FStatusCode, E.DeleteCollection);
    EXPECT_FALSE(fs::exists(Data + "/sub"));
    Dav.Connect();
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207) << Answer(Dav);
    EXPECT_EQ(SelectByName(Dav, "x&y.txt"), nullptr) << ListedNames(Dav);
    EXPECT_EQ(SelectByName(Dav, "sub"), nullptr) << ListedNames(Dav);
    const int Remaining = Dav.Count();

    // /auth/: refused without credentials (nothing listed), listed with them.
    TZynWebDav Anonymous;
    Point(Anonymous, Server, "/auth/", Server.AuthPort());
    Anonymous.Refresh();
    EXPECT_EQ(Anonymous.FStatusCode, 401) << Answer(Anonymous);
    EXPECT_EQ(Anonymous.Count(), 0);
    TZynWebDav Alice;
    Alice.SetUser(Options.User);
    Alice.SetPassword(Options.Password);
    Point(Alice, Server, "/auth/", Server.AuthPort());
    Alice.Refresh();
    EXPECT_EQ(Alice.FStatusCode, 207) << Answer(Alice);
    EXPECT_EQ(Alice.Count(), Remaining) << ListedNames(Alice);
    EXPECT_NE(SelectByName(Alice, "a b.txt"), nullptr) << ListedNames(Alice);
}

INSTANTIATE_TEST_SUITE_P(Servers, RoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& Info) {
                             return std::string(DavServer::Name(Info.param.E.Kind)) +
                                    (Info.param.Tls ? "_tls" : "");
                         });

} // namespace
} // namespace zyn::test
