// Whole trees on the wire: the order of the requests of an upload and a
// download, a collection that is there already, one refused file, a cut
// answer in the middle, refused credentials, Cancel, and the files that a
// tree transfer leaves out.
#include "webdav/TreeTransfer.h"
#include "WireFixture.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace zyn;
using namespace zyn::test;

namespace {

namespace fs = std::filesystem;

// Gives the request lines in the order of arrival, with the protocol version, so that the course
// of a whole transfer can be compared with one list.
std::vector<std::string> FirstLines(const TScriptedServer& Server) {
    std::vector<std::string> lines;
    for (const std::string& r : Server.Requests())
        lines.push_back(r.substr(0, r.find("\r\n")));
    return lines;
}

// Takes response elements already joined into one string and wraps them as a complete 207 answer.
std::string Listing(const std::string& Responses) {
    return Http("207 Multi-Status", MultiStatus(Responses));
}

// The listing of a collection holding nothing but itself.
std::string EmptyListing(const std::string& Path) {
    return Listing(Response(Path, CollectionProps));
}

// Serves for both MKCOL and PUT, since either may answer 201 with no body.
const std::string Created = Http("201 Created", "");

// Text for failed checks: a line for each recorded failure and one for the reason of an early
// stop. It is empty if there was neither.
std::string Failures(const TTreeResult& R) {
    std::string text;
    for (const TTreeFailure& f : R.Failures)
        text += f.Name + ": " + f.Reason + "\n";
    return text + (R.StoppedBy.empty() ? "" : "stopped by " + R.StoppedBy + "\n");
}

// top/a.txt, top/sub/b.txt.
struct TLocalTree {
    TempDir Dir;
    // Members are initialised in the order of their declaration, so Dir has to stay above Top,
    // whose initialiser uses it. The constructor body then fills the tree.
    std::string Top = Dir.File("top");
    TLocalTree() {
        // Creating the inner folder creates top as well. The files hold 3 and 2 bytes, which gives
        // the total of 5 that the tests expect.
        fs::create_directories(Top + "/sub");
        WriteFile(Top + "/a.txt", "aaa");
        WriteFile(Top + "/sub/b.txt", "bb");
    }
};

// A client that has listed /dav/ (the collection itself selected).
struct TListedClient : TWireClient {
    // The refresh uses up the first scripted answer, so each script for this client starts with
    // the listing of /dav/. The check is an EXPECT because the ASSERT macros return from the
    // function and cannot be used in a constructor.
    explicit TListedClient(TScriptedServer& Server) : TWireClient(Server) {
        Dav.Refresh();
        EXPECT_EQ(Dav.FStatusCode, 207);
    }
};

// For each folder the order is MKCOL, PROPFIND, then its files, and only then the folders below
// it. The script must list its answers in that order.
TEST(TreeUpload, MakesEachCollectionListsItAndPutsItsFilesLevelByLevel) {
    TLocalTree local;
    TScriptedServer server({Answer(SmallListing()), Answer(Created),
                            Answer(EmptyListing("/dav/top/")), Answer(Created), Answer(Created),
                            Answer(EmptyListing("/dav/top/sub/")), Answer(Created)});
    TListedClient w(server);
    TTreeTransfer tree(w.Dav);
    std::vector<TTreeProgress> seen;
    // Each progress report is copied, so the last one can be examined after the transfer has
    // ended.
    tree.FOnProgress = [&](const TTreeProgress& P) { seen.push_back(P); };
    const TTreeResult r = tree.UploadFolder(local.Top);

    EXPECT_TRUE(r.Complete()) << Failures(r);
    EXPECT_EQ(r.FilesDone, 2);
    EXPECT_EQ(r.FilesKnown, 2);
    // The two folders are top itself and sub; the 5 bytes are "aaa" and "bb".
    EXPECT_EQ(r.FoldersDone, 2);
    EXPECT_EQ(r.BytesDone, 5);
    EXPECT_TRUE(r.ListingChanged);
    const std::vector<std::string> expected = {
        "PROPFIND /dav/ HTTP/1.1",        "MKCOL /dav/top/ HTTP/1.1",
        "PROPFIND /dav/top/ HTTP/1.1",    "PUT /dav/top/a.txt HTTP/1.1",
        "MKCOL /dav/top/sub/ HTTP/1.1",   "PROPFIND /dav/top/sub/ HTTP/1.1",
        "PUT /dav/top/sub/b.txt HTTP/1.1"};
    EXPECT_EQ(FirstLines(server), expected);
    // All seven requests share one connection, so an upload that goes well never has to connect
    // again.
    EXPECT_EQ(server.Connections(), 1);
    // Listings go one level deep, never "infinity"; the bodies are the files.
    EXPECT_NE(server.Requests()[2].find("Depth: 1\r\n"), std::string::npos);
    // The body is the end of the request, so the last three bytes of the first PUT must be the
    // content of a.txt.
    EXPECT_EQ(server.Requests()[3].substr(server.Requests()[3].size() - 3), "aaa");
    // The transfer lists collections below /dav/ on the same client, so the path must be back
    // where it was when it returns.
    EXPECT_EQ(w.Dav.GetPath(), "/dav/");
    // The progress ends at the whole tree.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().FilesDone, 2);
    EXPECT_EQ(seen.back().BytesDone, 5);
    EXPECT_EQ(seen.back().BytesKnown, 5);
}

TEST(TreeUpload, UsesACollectionThatIsThereAndReplacesTheListedFile) {
    TLocalTree local;
    fs::remove_all(local.Top + "/sub");
    // A 405 to MKCOL may mean that the collection exists. It counts as usable only because the
    // listing that follows shows /dav/top/ as a collection; the next test has the opposite case.
    TScriptedServer server({Answer(SmallListing()), Answer(Http("405 Method Not Allowed", "")),
                            Answer(Listing(Response("/dav/top/", CollectionProps) +
                                           Response("/dav/top/a.txt", FileProps("9")))),
                            Answer(Http("204 No Content", ""))});
    TListedClient w(server);
    TTreeTransfer tree(w.Dav);
    const TTreeResult r = tree.UploadFolder(local.Top);
    EXPECT_TRUE(r.Complete()) << Failures(r);
    EXPECT_EQ(r.FilesDone, 1);
    ASSERT_EQ(server.Requests().size(), 4u);
    // The listed file is the selection while it is replaced: no depth line.
    EXPECT_EQ(server.Requests()[3].find("Depth:"), std::string::npos);
}

// In these cases a failure belongs to one item: it goes into Failures, StoppedBy stays empty, and
// whatever does not depend on that item is still sent.
TEST(TreeUpload, FailuresOfOneItemAreRecordedAndTheRestGoesOn) {
    struct Case {
        const char* What;
        std::vector<TScriptedAnswer> Script; // after the listing of /dav/
        std::vector<std::string> Failures;
        std::int64_t FilesDone;
        int Connections;
    };
    // Announces 10 bytes and holds 3. With the connection closed after it, the answer cannot be
    // completed, although its status says 201.
    const std::string tooShort = "HTTP/1.1 201 Created\r\nContent-Length: 10\r\n\r\nabc";
    // When a collection cannot be had, nothing below it is sent and both files stay undone. When
    // only a.txt fails, sub is still created and b.txt is sent, so one file is done. The cut
    // answer costs a second connection, because the first is gone.
    const Case cases[] = {
        {"a file of that name where the collection goes",
         {Answer(Http("405 Method Not Allowed", "")),
          Answer(Listing(Response("/dav/top", FileProps("3"))))},
         {"top/: MKCOL answered 405 Method Not Allowed"},
         0,
         1},
        {"the collection refused",
         {Answer(Http("403 Forbidden", ""))},
         {"top/: MKCOL answered 403 Forbidden"},
         0,
         1},
        {"one file refused",
         {Answer(Created), Answer(EmptyListing("/dav/top/")), Answer(Http("403 Forbidden", "")),
          Answer(Created), Answer(EmptyListing("/dav/top/sub/")), Answer(Created)},
         {"top/a.txt: 403 Forbidden"},
         1,
         1},
        {"an answer cut in the middle of the tree",
         {Answer(Created), Answer(EmptyListing("/dav/top/")), Answer(tooShort).Then(enClose),
          Answer(Created), Answer(EmptyListing("/dav/top/sub/")), Answer(Created)},
         {"top/a.txt: "},
         1,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TLocalTree local;
        // The listing that TListedClient asks for in its constructor comes first, followed by the
        // answers of the case.
        std::vector<TScriptedAnswer> script{Answer(SmallListing())};
        script.insert(script.end(), c.Script.begin(), c.Script.end());
        TScriptedServer server(script);
        TListedClient w(server);
        TTreeTransfer tree(w.Dav);
        const TTreeResult r = tree.UploadFolder(local.Top);
        // The sizes must agree before the loop, which uses the same index for both lists; hence an
        // ASSERT, not an EXPECT.
        ASSERT_EQ(r.Failures.size(), c.Failures.size()) << Failures(r);
        // Only as many characters as the expected text has are compared. For the cut answer that
        // is "top/a.txt: ", which leaves the wording of the reason open.
        for (std::size_t i = 0; i < c.Failures.size(); ++i)
            EXPECT_EQ(
                (r.Failures[i].Name + ": " + r.Failures[i].Reason).substr(0, c.Failures[i].size()),
                c.Failures[i]);
        EXPECT_EQ(r.FilesDone, c.FilesDone);
        // The tree always has 2 files, and those in a folder that was never entered count as not
        // done too.
        EXPECT_EQ(r.FilesNotDone(), 2 - c.FilesDone);
        EXPECT_TRUE(r.StoppedBy.empty()) << r.StoppedBy;
        // Equal numbers mean that every scripted answer was used and nothing beyond them was asked
        // for. With one file refused that is 1 + 6 = 7.
        EXPECT_EQ(server.Requests().size(), script.size());
        EXPECT_EQ(server.Connections(), c.Connections);
    }
}

// Unlike a 403 for one file, a 401 or a server that cannot be reached would meet every later
// request as well, so the transfer ends and the cause goes into StoppedBy.
TEST(TreeUpload, RefusedCredentialsOrALostServerEndTheTransfer) {
    {
        TLocalTree local;
        TScriptedServer server({Answer(SmallListing()), Answer(Created),
                                Answer(EmptyListing("/dav/top/")),
                                Answer(Http("401 Unauthorized", ""))});
        TListedClient w(server);
        const TTreeResult r = TTreeTransfer(w.Dav).UploadFolder(local.Top);
        EXPECT_EQ(r.StoppedBy, "401 Unauthorized");
        EXPECT_EQ(r.FilesDone, 0);
        // The refused a.txt and the b.txt never tried both count as not done.
        EXPECT_EQ(r.FilesNotDone(), 2);
        EXPECT_EQ(server.Requests().size(), 4u); // nothing after the refusal
    }
    {
        // The server goes away after the listing: the next connect fails and ends it.
        TLocalTree local;
        // The server is held by a pointer so that it can be destroyed while the client lives on.
        // Closing the connection after the listing makes the upload's first request need a new
        // one.
        auto server = std::make_unique<TScriptedServer>(
            std::vector<TScriptedAnswer>{Answer(SmallListing()).Then(enClose)});
        TListedClient w(*server);
        server.reset();
        const TTreeResult r = TTreeTransfer(w.Dav).UploadFolder(local.Top);
        EXPECT_FALSE(r.StoppedBy.empty());
        // A failed connect is no fault of a single item, so Failures stays empty. In the cut case
        // above a new connection could be made and the transfer went on.
        EXPECT_TRUE(r.Failures.empty()) << Failures(r);
        EXPECT_EQ(r.FilesNotDone(), 2);
    }
}

TEST(TreeUpload, CancelStopsBeforeTheNextFileAndDuringOne) {
    // Between two files: the second is never sent.
    {
        TLocalTree local;
        TScriptedServer server({Answer(SmallListing()), Answer(Created),
                                Answer(EmptyListing("/dav/top/")), Answer(Created)});
        TListedClient w(server);
        TTreeTransfer tree(w.Dav);
        // "top/sub/" becomes the current item after a.txt is done and before its MKCOL goes out.
        // The count of 4 requests below shows that the cancelled transfer did not create sub.
        tree.FOnProgress = [&](const TTreeProgress& P) {
            if (P.Current == "top/sub/")
                tree.Cancel();
        };
        const TTreeResult r = tree.UploadFolder(local.Top);
        EXPECT_TRUE(r.Cancelled);
        EXPECT_EQ(r.FilesDone, 1);
        EXPECT_EQ(r.FilesNotDone(), 1);
        EXPECT_EQ(server.Requests().size(), 4u);
    }
    // During a file whose answer is slow: its exchange ends at once.
    {
        TLocalTree local;
        WriteFile(local.Top + "/a.txt", std::string(512 * 1024, 'x'));
        // The fourth request, the PUT of a.txt, never gets an answer, so without Cancel the client
        // would be left waiting.
        TScriptedServer server({Answer(SmallListing()), Answer(Created),
                                Answer(EmptyListing("/dav/top/")), Silence()});
        TListedClient w(server);
        TTreeTransfer tree(w.Dav);
        // UploadFolder blocks this thread, so Cancel has to come from another one. It waits for
        // the fourth request, so that it falls into the PUT and not into an earlier step.
        std::thread canceller([&] {
            server.WaitForRequests(4);
            tree.Cancel();
        });
        const auto start = std::chrono::steady_clock::now();
        const TTreeResult r = tree.UploadFolder(local.Top);
        // The thread uses the server and the tree by reference, so it must end before they do;
        // destroying a thread that has not been joined would also end the program.
        canceller.join();
        // The limit is generous for a slow machine but tells an exchange ended by Cancel from one
        // that goes on waiting for the silent server.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(r.Cancelled);
        EXPECT_EQ(r.FilesDone, 0);
        EXPECT_EQ(w.Dav.GetPath(), "/dav/");
    }
}

TEST(TreeUpload, SpecialFilesAndLinksOutAreSkippedAndReported) {
    TLocalTree local;
    fs::remove_all(local.Top + "/sub");
    ASSERT_EQ(mkfifo((local.Top + "/pipe").c_str(), 0600), 0);
    WriteFile(local.Dir.File("outside.txt"), "secret");
    fs::create_symlink(local.Dir.File("outside.txt"), local.Top + "/out-link");
    // This link stays inside the folder, so its content is sent, under the name of the link: PUT
    // /dav/top/in-link.
    fs::create_symlink(local.Top + "/a.txt", local.Top + "/in-link");
    // The link points at the folder that contains it, so following it would descend without end.
    fs::create_directory_symlink(local.Top, local.Top + "/folder-link"); // a loop
    TScriptedServer server({Answer(SmallListing()), Answer(Created),
                            Answer(EmptyListing("/dav/top/")), Answer(Created), Answer(Created)});
    TListedClient w(server);
    const TTreeResult r = TTreeTransfer(w.Dav).UploadFolder(local.Top);
    // A set makes the comparison independent of the order in which the entries were found.
    std::set<std::string> failures;
    for (const TTreeFailure& f : r.Failures)
        failures.insert(f.Name + ": " + f.Reason);
    const std::set<std::string> expected = {
        "top/folder-link: symbolic link to a folder: not followed",
        "top/out-link: symbolic link out of the folder: not followed",
        "top/pipe: not a regular file: skipped"};
    EXPECT_EQ(failures, expected);
    EXPECT_EQ(r.FilesDone, 2);
    // The five are a.txt, in-link, out-link, folder-link and pipe. Entries that are left out count
    // as known, so 2 done and 3 failures add up.
    EXPECT_EQ(r.FilesKnown, 5);
    const std::vector<std::string> puts = {FirstLines(server)[3], FirstLines(server)[4]};
    EXPECT_EQ(puts, (std::vector<std::string>{"PUT /dav/top/a.txt HTTP/1.1",
                                              "PUT /dav/top/in-link HTTP/1.1"}));
    // The content of the file outside must not appear in any request, whatever name it might have
    // been sent under.
    for (const std::string& request : server.Requests())
        EXPECT_EQ(request.find("secret"), std::string::npos);
}

TEST(TreeUpload, FilesAndFoldersAtOnceListTheBasePathFirstWhenNothingIsListed) {
    TLocalTree local;
    WriteFile(local.Dir.File("loose.txt"), "l");
    fs::remove_all(local.Top + "/sub");
    ASSERT_EQ(mkfifo(local.Dir.File("pipe").c_str(), 0600), 0);
    TScriptedServer server({Answer(SmallListing()), Answer(Created), Answer(Created),
                            Answer(EmptyListing("/dav/top/")), Answer(Created)});
    // A plain TWireClient has listed nothing, so the PROPFIND of /dav/ expected first below is
    // sent by UploadItems itself.
    TWireClient w(server);
    const TTreeResult r = TTreeTransfer(w.Dav).UploadItems(
        {local.Dir.File("pipe"), local.Top, local.Dir.File("loose.txt")});
    // The items were given as pipe, folder, file, but the loose file is sent before the folder is
    // created: the files of a level come before its folders here too.
    EXPECT_EQ(FirstLines(server),
              (std::vector<std::string>{"PROPFIND /dav/ HTTP/1.1", "PUT /dav/loose.txt HTTP/1.1",
                                        "MKCOL /dav/top/ HTTP/1.1", "PROPFIND /dav/top/ HTTP/1.1",
                                        "PUT /dav/top/a.txt HTTP/1.1"}));
    EXPECT_EQ(r.FilesDone, 2);
    // Known are the pipe, loose.txt and a.txt. The pipe is reported under its bare name, since it
    // was given directly and not found inside a folder.
    EXPECT_EQ(r.FilesKnown, 3);
    ASSERT_EQ(r.Failures.size(), 1u);
    EXPECT_EQ(r.Failures[0].Name + ": " + r.Failures[0].Reason,
              "pipe: not a regular file: skipped");
    EXPECT_EQ(w.Dav.GetPath(), "/dav/");
}

TEST(TreeUpload, TheFolderIsNamedAsTheUserNamedIt) {
    TLocalTree local;
    fs::remove_all(local.Top + "/sub");
    // A link given as the folder to upload is followed and the collection takes the link's name.
    // Only links to folders found inside the tree are left out.
    fs::create_directory_symlink(local.Top, local.Dir.File("link name"));
    const std::string cwd = fs::current_path();
    struct Case {
        std::string Given;
        std::string Collection;
    };
    // A trailing "/" must not give an empty name, and "." must be resolved to the name of the
    // folder it stands for, which is top once the working directory has been changed.
    const Case cases[] = {{local.Top + "/", "/dav/top/"},
                          {local.Dir.File("link name"), "/dav/link%20name/"},
                          {".", "/dav/top/"}};
    // The working directory belongs to the whole process. It is put back after the loop, so that
    // later tests do not run inside a folder that is removed with this one.
    fs::current_path(local.Top);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Given);
        TScriptedServer server({Answer(SmallListing()), Answer(Created),
                                Answer(EmptyListing(c.Collection)), Answer(Created)});
        TListedClient w(server);
        const TTreeResult r = TTreeTransfer(w.Dav).UploadFolder(c.Given);
        EXPECT_TRUE(r.Complete()) << Failures(r);
        ASSERT_EQ(server.Requests().size(), 4u);
        EXPECT_EQ(FirstLines(server)[1], "MKCOL " + c.Collection + " HTTP/1.1");
    }
    fs::current_path(cwd);
}

TEST(TreeUpload, ANameIsEncodedAsUploadEncodesIt) {
    TempDir dir;
    const std::string top = dir.File("my docs#1");
    fs::create_directories(top);
    WriteFile(top + "/100%.txt", "x");
    TScriptedServer server({Answer(SmallListing()), Answer(Created),
                            Answer(EmptyListing("/dav/my%20docs%231/")), Answer(Created)});
    TListedClient w(server);
    const TTreeResult r = TTreeTransfer(w.Dav).UploadFolder(top);
    EXPECT_TRUE(r.Complete()) << Failures(r);
    // The encoded name is used for MKCOL, for the listing and as the start of the PUT target.
    // Encoding it a second time on the way would give %2520 for the space.
    const std::vector<std::string> expected = {
        "PROPFIND /dav/ HTTP/1.1", "MKCOL /dav/my%20docs%231/ HTTP/1.1",
        "PROPFIND /dav/my%20docs%231/ HTTP/1.1", "PUT /dav/my%20docs%231/100%25.txt HTTP/1.1"};
    EXPECT_EQ(FirstLines(server), expected);
}

// /dav/top/ with a.txt and sub/, sub/ with an empty file and deeper/, which is empty.
std::vector<TScriptedAnswer> TreeListings(const std::string& AAnswer) {
    // The answers follow the order of the download: a collection's listing, its files, then its
    // subcollections. The answer for a.txt sits at index 2, where tests exchange it for one of
    // their own.
    return {Answer(Listing(Response("/dav/", CollectionProps) +
                           Response("/dav/top/", CollectionProps))),
            Answer(Listing(Response("/dav/top/", CollectionProps) +
                           Response("/dav/top/a.txt", FileProps("3")) +
                           Response("/dav/top/sub/", CollectionProps))),
            Answer(AAnswer),
            Answer(Listing(Response("/dav/top/sub/", CollectionProps) +
                           Response("/dav/top/sub/empty%20file", FileProps("0")) +
                           Response("/dav/top/sub/deeper/", CollectionProps))),
            Answer(Http("200 OK", "")),
            Answer(EmptyListing("/dav/top/sub/deeper/"))};
}

TEST(TreeDownload, ListsLevelByLevelAndWritesEveryFileWhole) {
    TScriptedServer server(TreeListings(Http("200 OK", "aaa")));
    TWireClient w(server);
    w.Dav.Refresh();
    // The selected collection is the root of the download, and its name becomes the folder top
    // inside the local folder.
    ASSERT_TRUE(w.Select("top"));
    TempDir local;
    TTreeTransfer tree(w.Dav);
    std::vector<std::int64_t> known;
    // Only changes of the total are kept, so repeated reports during a file add nothing. The total
    // is 0 before the first listing, 1 with a.txt and 2 once sub has been listed.
    tree.FOnProgress = [&](const TTreeProgress& P) {
        if (known.empty() || known.back() != P.FilesKnown)
            known.push_back(P.FilesKnown);
    };
    const TTreeResult r = tree.DownloadCollection(local.Path());
    EXPECT_TRUE(r.Complete()) << Failures(r);
    // The total grows as each level is listed.
    EXPECT_EQ(known, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(r.FilesDone, 2);
    EXPECT_EQ(r.FilesKnown, 2);
    // Counts top, sub and deeper. The last one holds no files but still has to appear on disk.
    EXPECT_EQ(r.FoldersDone, 3);
    const std::vector<std::string> expected = {"PROPFIND /dav/ HTTP/1.1",
                                               "PROPFIND /dav/top/ HTTP/1.1",
                                               "GET /dav/top/a.txt HTTP/1.1",
                                               "PROPFIND /dav/top/sub/ HTTP/1.1",
                                               "GET /dav/top/sub/empty%20file HTTP/1.1",
                                               "PROPFIND /dav/top/sub/deeper/ HTTP/1.1"};
    EXPECT_EQ(FirstLines(server), expected);
    for (const std::string& request : server.Requests())
        EXPECT_EQ(request.find("Depth: infinity"), std::string::npos) << request;
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(ReadFile(local.File("top/a.txt")), "aaa");
    EXPECT_EQ(ReadFile(local.File("top/sub/empty file")), "");
    EXPECT_TRUE(fs::is_directory(local.File("top/sub/deeper")));
    EXPECT_EQ(w.Dav.GetPath(), "/dav/");
}

TEST(TreeDownload, ARefusedOrCutFileIsLeftOutAndACancelledOneNeverAppears) {
    struct Case {
        const char* What;
        TScriptedAnswer A;
        const char* Reason; // its start
        int Connections;
    };
    // A refusal is a complete answer and leaves the connection usable, so one is enough. An answer
    // that stops at 60 is short of its 100-byte body, and the lost connection has to be replaced
    // by a second.
    const Case cases[] = {
        {"refused", Answer(Http("404 Not Found", "gone")), "404 Not Found", 1},
        {"cut", Answer(Http("200 OK", std::string(100, 'a'))).Cut(60, enClose), "Connection closed",
         2},
        {"reset", Answer(Http("200 OK", std::string(100, 'a'))).Cut(60, enReset),
         "Connection reset", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<TScriptedAnswer> script = TreeListings("");
        script[2] = c.A;
        TScriptedServer server(script);
        TWireClient w(server);
        w.Dav.Refresh();
        ASSERT_TRUE(w.Select("top"));
        TempDir local;
        const TTreeResult r = TTreeTransfer(w.Dav).DownloadCollection(local.Path());
        ASSERT_EQ(r.Failures.size(), 1u) << Failures(r);
        EXPECT_EQ(r.Failures[0].Name, "top/a.txt");
        // Only the start of the reason is compared, up to the length of the expected text, so
        // details after it may vary.
        EXPECT_EQ(r.Failures[0].Reason.substr(0, std::string(c.Reason).size()), c.Reason);
        EXPECT_FALSE(fs::exists(local.File("top/a.txt")));
        // The deepest folder exists, so the transfer went on through the whole tree after the
        // failure of a.txt.
        EXPECT_TRUE(fs::is_directory(local.File("top/sub/deeper")));
        EXPECT_EQ(r.FilesDone, 1);
        EXPECT_EQ(server.Connections(), c.Connections);
    }
    {
        // a.txt arrives slowly; Cancel comes while it is half there.
        const std::string body(256 * 1024, 'z');
        std::vector<TScriptedAnswer> script = TreeListings(Http("200 OK", body));
        // The 256 KiB body goes out slowly, in 16 steps of 16 KiB, which leaves time for Cancel to
        // arrive before the end.
        script[2].Slowly(16 * 1024, std::chrono::milliseconds(20));
        TScriptedServer server(script);
        TWireClient w(server);
        w.Dav.Refresh();
        ASSERT_TRUE(w.Select("top"));
        TempDir local;
        TTreeTransfer tree(w.Dav);
        // No file comes before a.txt, so a byte count above 0 can only be part of its own body.
        tree.FOnProgress = [&](const TTreeProgress& P) {
            if (P.Current == "top/a.txt" && P.BytesDone > 0)
                tree.Cancel();
        };
        const TTreeResult r = tree.DownloadCollection(local.Path());
        EXPECT_TRUE(r.Cancelled);
        EXPECT_EQ(r.FilesDone, 0);
        EXPECT_TRUE(fs::is_directory(local.File("top")));
        EXPECT_TRUE(fs::is_empty(local.File("top"))); // no part file, no temporary file
        // The three are the listings of /dav/ and /dav/top/ and the GET of a.txt; sub is not asked
        // for any more.
        EXPECT_EQ(server.Requests().size(), 3u);
    }
}

// The checks go from the selection to its kind to the local folder. All of them come before the
// first request of the transfer, and the same object can be used again after each error.
TEST(TreeDownload, NeedsACollectionAndALocalFolder) {
    TScriptedServer server({Answer(SmallListing())});
    TWireClient w(server);
    TempDir local;
    TTreeTransfer tree(w.Dav);
    // Nothing has been listed yet, so nothing can be selected; the message is the same as that of
    // the single operations.
    EXPECT_EQ(ErrorOf<ESelectionError>([&] { tree.DownloadCollection(local.Path()); }),
              "Select resource first");
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("a b.txt"));
    EXPECT_EQ(ErrorOf<ERequestError>([&] { tree.DownloadCollection(local.Path()); }),
              "\"a b.txt\" is not a collection");
    ASSERT_TRUE(w.Select("sub"));
    // The local folder has to exist already: it is not created, and only the folders of the tree
    // are made inside it.
    EXPECT_NE(ErrorOf<EFileError>([&] { tree.DownloadCollection(local.File("missing")); }), "");
    // The one request is the Refresh made by the test.
    EXPECT_EQ(server.Requests().size(), 1u);
}

} // namespace
