// The everyday writes on each of the five servers: saving and deleting a
// file the client locked, copying and moving files and collections, an
// Overwrite F that meets an existing target, and uploads held to what the
// listing showed. Every answer is data in one table row per server; a
// server that lacks a method is a row with its answer, not a skip.
#include "tests/interop/InteropSupport.h"

#include <filesystem>
#include <iostream>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

struct TWriteAnswers {
    // Lock workflow: LOCK, a PUT by another client without the token, the
    // PUT and DELETE by the locking client (with If), UNLOCK with the
    // listed token.
    int Lock, ForeignPut, PutWithLock, Unlock, DeleteWithLock;
    // COPY and MOVE, of a file and of a collection, onto new names.
    int CopyFile, CopyCollection, MoveFile, MoveCollection;
    // Overwrite F onto an existing target (COPY, MOVE), then COPY with T.
    int CopyNoOverwrite, MoveNoOverwrite, CopyOverwrite;
    // Conditional uploads: after another client changed the file, after
    // nobody did, and to a name another client created since the listing.
    int PutChanged, PutUnchanged, PutCreatedMeanwhile;
};

struct TServerWrites {
    ServerKind Kind;
    // The client's own LOCK is never answered (lighttpd 1.4.69, see
    // LighttpdTest): the lock is then taken with Second-3600 and held by hand.
    bool LockHangs;
    // Listings carry entity tags (nginx lists none: its uploads go unconditioned).
    bool ListsETags;
    TWriteAnswers Expected;
};

// clang-format off
const TServerWrites Matrix[] = {
    // Kind                Hangs  ETags   Lock Foreign PutL Unlk DelL  CpF  CpC  MvF  MvC  CpF! MvF! CpT  Chg  Unch New
    {ServerKind::Apache,   false, true,  {200, 423,  204, 204, 204,  201, 201, 201, 201, 412, 412, 204, 412, 204, 412}},
    {ServerKind::Lighttpd, true,  true,  {200, 423,  204, 204, 204,  201, 200, 201, 200, 412, 412, 204, 412, 204, 412}},
    {ServerKind::Nginx,    false, false, {200, 423,  204, 204, 204,  204, 201, 204, 201, 412, 412, 204, 204, 204, 204}},
    {ServerKind::Rclone,   false, true,  {200, 423,  201, 409, 204,  201, 201, 201, 201, 412, 412, 204, 201, 201, 201}},
    {ServerKind::NodeDav,  false, true,  {200, 200,  200, 204, 200,  201, 201, 201, 201, 201, 412, 201, 200, 200, 200}},
};
// clang-format on

void PrintTo(const TServerWrites& S, std::ostream* Out) {
    *Out << DavServer::Name(S.Kind);
}

// The bytes of a served file, "<missing>" when there is none.
std::string Served(const std::string& File) {
    return fs::exists(File) ? ReadFile(File) : "<missing>";
}

std::string Answer(const TZynWebDav& Dav) {
    return Dav.FStatusLine + "\n" + Dav.FResponseBody.DataString().substr(0, 1500);
}

// Lists /dav/ anew, as the window does before a command.
void Relist(TZynWebDav& Dav) {
    Dav.Connect();
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207) << Answer(Dav);
}

// Lists and selects Name; fails the test when it is not listed.
void ListAndSelect(TZynWebDav& Dav, const std::string& Name) {
    Relist(Dav);
    ASSERT_NE(SelectByName(Dav, Name), nullptr) << Name << " not in " << ListedNames(Dav);
}

// Served files modified over a second ago: Apache lists the entity tag of a
// file changed within the last second as weak, which If-Match never matches.
void AgeServedFiles(const std::string& Data) {
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& E : fs::recursive_directory_iterator(Data))
        fs::last_write_time(E.path(), then);
}

// Whether the last request carried a header line starting with Line.
bool Sent(const TZynWebDav& Dav, const std::string& Line) {
    for (int i = 0; i < Dav.FRequestHeaders.Count(); ++i)
        if (Dav.FRequestHeaders[i].rfind(Line, 0) == 0)
            return true;
    return false;
}

// The request lines that matter here and the answer of one step, gathered
// for the failure message.
std::string Log;
void Trace(const char* Step, const TZynWebDav& Dav) {
    Log += std::string(Step) + ":\n";
    for (int i = 0; i < Dav.FRequestHeaders.Count(); ++i)
        if (i == 0 || Dav.FRequestHeaders[i].rfind("If", 0) == 0 ||
            Dav.FRequestHeaders[i].rfind("Destination", 0) == 0 ||
            Dav.FRequestHeaders[i].rfind("Overwrite", 0) == 0)
            Log += "  " + Dav.FRequestHeaders[i] + "\n";
    Log += "  -> " + Dav.FStatusLine + "\n";
}

class Writes : public ::testing::TestWithParam<TServerWrites> {};

TEST_P(Writes, EverydayWrites) {
    const TServerWrites& S = GetParam();
    ZYN_REQUIRE_SERVER(S.Kind);
    TempDir Seed;
    WriteFile(Seed.File("doc.txt"), "doc, first\n");
    WriteFile(Seed.File("gone.txt"), "to be deleted\n");
    WriteFile(Seed.File("other.txt"), "other\n");
    WriteFile(Seed.File("shared.txt"), "shared, as listed\n");
    WriteFile(Seed.File("third.txt"), "third\n");
    fs::create_directory(Seed.File("col"));
    WriteFile(Seed.File("col") + "/inner.txt", "inside\n");
    DavServerOptions Options;
    Options.Kind = S.Kind;
    Options.SeedDir = Seed.Path();
    DavServer Server(Options);
    const std::string Data = Server.DataDir();
    AgeServedFiles(Data);
    TempDir Local;
    TZynWebDav Dav, Other;
    Point(Dav, Server);
    Point(Other, Server);
    TWriteAnswers Got{};
    Log.clear();

    // Takes a lock on the selected resource, as the window's Lock does (or,
    // where that request hangs the server, with a short timeout, holding
    // the token by hand). The status of the LOCK.
    auto Lock = [&] {
        if (!S.LockHangs) {
            Dav.LockResource("My Lock", ltWrite, lsExclusive);
            return Dav.FStatusCode;
        }
        const std::string path = Dav.Selected()->FPath;
        Exchange(Dav, dmLOCK, path, {"Timeout: Second-3600"}, LockBody);
        std::string token = ResponseHeader(Dav, "Lock-Token");
        if (token.size() > 2)
            Dav.FHeldLocks.Hold({Dav.Origin(), path, token.substr(1, token.size() - 2), false});
        return Dav.FStatusCode;
    };

    // Lock, save a new version, let another client try, unlock.
    ListAndSelect(Dav, "doc.txt");
    Got.Lock = Lock();
    Trace("Lock", Dav);
    EXPECT_EQ(Dav.FHeldLocks.Locks().size(), 1u) << Answer(Dav);
    const std::string Doc = Local.File("doc.txt");
    WriteFile(Doc, "doc, second version\n");
    Other.Connect();
    Other.Refresh();
    Other.Upload(Doc);
    Got.ForeignPut = Other.FStatusCode;
    Trace("ForeignPut", Other);
    WriteFile(Doc, "doc, saved by the lock holder\n");
    Dav.Upload(Doc);
    Got.PutWithLock = Dav.FStatusCode;
    Trace("PutWithLock", Dav);
    EXPECT_NE(Dav.FRequestHeaders.Text("\n").find("If: <" + Dav.Origin() + "/dav/doc.txt> (<"),
              std::string::npos);
    if (Got.PutWithLock / 100 == 2) {
        EXPECT_EQ(Served(Data + "/doc.txt"), "doc, saved by the lock holder\n");
    }
    ListAndSelect(Dav, "doc.txt");
    Dav.UnlockResource();
    Got.Unlock = Dav.FStatusCode;
    Trace("Unlock", Dav);
    EXPECT_EQ(Dav.FHeldLocks.Empty(), Got.Unlock == 204);
    Dav.FHeldLocks.Clear();

    // Lock and delete: the lock goes with the file.
    ListAndSelect(Dav, "gone.txt");
    Lock();
    Dav.DeleteResource();
    Got.DeleteWithLock = Dav.FStatusCode;
    Trace("DeleteWithLock", Dav);
    if (Got.DeleteWithLock / 100 == 2) {
        EXPECT_FALSE(fs::exists(Data + "/gone.txt"));
        EXPECT_TRUE(Dav.FHeldLocks.Empty());
    }
    Dav.FHeldLocks.Clear();

    // COPY and MOVE onto new names.
    ListAndSelect(Dav, "other.txt");
    Dav.CopyResource("/dav/copy.txt", false);
    Got.CopyFile = Dav.FStatusCode;
    Trace("CopyFile", Dav);
    EXPECT_EQ(Served(Data + "/copy.txt"), "other\n") << Answer(Dav);
    ListAndSelect(Dav, "col");
    Dav.CopyResource("/dav/col copy/", false);
    Got.CopyCollection = Dav.FStatusCode;
    Trace("CopyCollection", Dav);
    EXPECT_EQ(Served(Data + "/col copy/inner.txt"), "inside\n") << Answer(Dav);
    ListAndSelect(Dav, "copy.txt");
    Dav.MoveResource("/dav/moved.txt", false);
    Got.MoveFile = Dav.FStatusCode;
    Trace("MoveFile", Dav);
    EXPECT_FALSE(fs::exists(Data + "/copy.txt"));
    EXPECT_EQ(Served(Data + "/moved.txt"), "other\n") << Answer(Dav);
    ListAndSelect(Dav, "col copy");
    Dav.MoveResource("/dav/col%20moved/", false);
    Got.MoveCollection = Dav.FStatusCode;
    Trace("MoveCollection", Dav);
    EXPECT_FALSE(fs::exists(Data + "/col copy"));
    EXPECT_EQ(Served(Data + "/col moved/inner.txt"), "inside\n") << Answer(Dav);

    // Overwrite F onto an existing target: refused, both unchanged (where
    // the server refuses at all).
    ListAndSelect(Dav, "third.txt");
    Dav.CopyResource("/dav/other.txt", false);
    Got.CopyNoOverwrite = Dav.FStatusCode;
    Trace("CopyNoOverwrite", Dav);
    if (Got.CopyNoOverwrite == 412) {
        EXPECT_EQ(Served(Data + "/other.txt"), "other\n");
    }
    WriteFile(Data + "/other.txt", "other\n");
    Server.AdoptDataDir();
    Dav.MoveResource("/dav/other.txt", false);
    Got.MoveNoOverwrite = Dav.FStatusCode;
    Trace("MoveNoOverwrite", Dav);
    if (Got.MoveNoOverwrite == 412) {
        EXPECT_EQ(Served(Data + "/third.txt"), "third\n");
        EXPECT_EQ(Served(Data + "/other.txt"), "other\n");
    }
    ListAndSelect(Dav, "third.txt");
    Dav.CopyResource("/dav/other.txt", true);
    Got.CopyOverwrite = Dav.FStatusCode;
    Trace("CopyOverwrite", Dav);
    EXPECT_EQ(Served(Data + "/other.txt"), "third\n") << Answer(Dav);

    // Conditional uploads.
    Dav.FConditionalUpload = true;
    const std::string Shared = Local.File("shared.txt");
    ListAndSelect(Dav, "shared.txt");
    WriteFile(Shared, "shared, changed by the other client meanwhile\n");
    Other.Upload(Shared);
    ASSERT_EQ(Other.FStatusCode / 100, 2) << Answer(Other);
    AgeServedFiles(Data);
    WriteFile(Shared, "shared, ours\n");
    Dav.Upload(Shared);
    Got.PutChanged = Dav.FStatusCode;
    Trace("PutChanged", Dav);
    EXPECT_EQ(Sent(Dav, "If-Match: "), S.ListsETags);
    EXPECT_EQ(Served(Data + "/shared.txt"), Got.PutChanged == 412
                                                ? "shared, changed by the other client meanwhile\n"
                                                : "shared, ours\n");
    ListAndSelect(Dav, "shared.txt");
    WriteFile(Shared, "shared, ours again\n");
    Dav.Upload(Shared);
    Got.PutUnchanged = Dav.FStatusCode;
    Trace("PutUnchanged", Dav);
    EXPECT_EQ(Sent(Dav, "If-Match: "), S.ListsETags);
    EXPECT_EQ(Served(Data + "/shared.txt"), "shared, ours again\n") << Answer(Dav);
    const std::string Fresh = Local.File("fresh.txt");
    WriteFile(Fresh, "made by the other client\n");
    Other.Upload(Fresh);
    WriteFile(Fresh, "ours\n");
    Dav.Upload(Fresh);
    Got.PutCreatedMeanwhile = Dav.FStatusCode;
    Trace("PutCreatedMeanwhile", Dav);
    EXPECT_TRUE(Sent(Dav, "If-None-Match: *"));
    EXPECT_EQ(Served(Data + "/fresh.txt"),
              Got.PutCreatedMeanwhile == 412 ? "made by the other client\n" : "ours\n");

    if (HasFailure())
        std::cout << Log;
    // One line per server, the table of the answers.
    std::cout << "| " << DavServer::Name(S.Kind) << " | " << Got.Lock << " | " << Got.ForeignPut
              << " | " << Got.PutWithLock << " | " << Got.Unlock << " | " << Got.DeleteWithLock
              << " | " << Got.CopyFile << " | " << Got.CopyCollection << " | " << Got.MoveFile
              << " | " << Got.MoveCollection << " | " << Got.CopyNoOverwrite << " | "
              << Got.MoveNoOverwrite << " | " << Got.CopyOverwrite << " | " << Got.PutChanged
              << " | " << Got.PutUnchanged << " | " << Got.PutCreatedMeanwhile << " |\n";
    const TWriteAnswers& E = S.Expected;
    EXPECT_EQ(Got.Lock, E.Lock);
    EXPECT_EQ(Got.ForeignPut, E.ForeignPut);
    EXPECT_EQ(Got.PutWithLock, E.PutWithLock);
    EXPECT_EQ(Got.Unlock, E.Unlock);
    EXPECT_EQ(Got.DeleteWithLock, E.DeleteWithLock);
    EXPECT_EQ(Got.CopyFile, E.CopyFile);
    EXPECT_EQ(Got.CopyCollection, E.CopyCollection);
    EXPECT_EQ(Got.MoveFile, E.MoveFile);
    EXPECT_EQ(Got.MoveCollection, E.MoveCollection);
    EXPECT_EQ(Got.CopyNoOverwrite, E.CopyNoOverwrite);
    EXPECT_EQ(Got.MoveNoOverwrite, E.MoveNoOverwrite);
    EXPECT_EQ(Got.CopyOverwrite, E.CopyOverwrite);
    EXPECT_EQ(Got.PutChanged, E.PutChanged);
    EXPECT_EQ(Got.PutUnchanged, E.PutUnchanged);
    EXPECT_EQ(Got.PutCreatedMeanwhile, E.PutCreatedMeanwhile);
}

INSTANTIATE_TEST_SUITE_P(Servers, Writes, ::testing::ValuesIn(Matrix),
                         [](const ::testing::TestParamInfo<TServerWrites>& Info) {
                             return std::string(DavServer::Name(Info.param.Kind));
                         });

} // namespace
} // namespace zyn::test
