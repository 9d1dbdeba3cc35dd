// A server whose listings name entries that climb out of the collection
// ("..%2F..", "%2E%2E", absolute paths, other hosts): a tree download
// writes nothing outside its target folder, replaces no symbolic link, and
// reports every name it left out.
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestKit.h"
#include "tests/webdav/operations/WireFixture.h"
#include "webdav/TreeTransfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

// Every path below Root, relative to it, links not followed.
std::set<std::string> Everything(const std::string& Root) {
    // A sorted set makes the comparison independent of the order in which the directory iterator
    // yields entries.
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(Root); it != fs::recursive_directory_iterator();
         ++it)
        paths.insert(fs::relative(it->path(), Root).string());
    return paths;
}

// Five answers, consumed strictly in order: the listing of /dav/, the listing of top, the body of
// ok.txt, the listing of sub, the body of fine.txt. The order fits a client that fetches a
// folder's files before it descends into its subfolders; an additional request for a hostile name
// would take an answer meant for a later step.
std::vector<TScriptedAnswer> HostileScript() {
    // The announced length 4 matches both bodies, "good" and "fine".
    const std::string file = FileProps("4");
    return {
        Answer(Http("207 Multi-Status", MultiStatus(Response("/dav/", CollectionProps) +
                                                    Response("/dav/top/", CollectionProps)))),
        Answer(
            Http("207 Multi-Status",
                 MultiStatus(Response("/dav/top/", CollectionProps) +
                             Response("/dav/top/..%2F..%2Fevil.txt", file) +
                             Response("/dav/top/%2E%2E/", CollectionProps) +
                             Response("/dav/top/..%2Fup/", CollectionProps) +
                             Response("/dav/top/%2Fabs.txt", file) + Response("/etc/passwd", file) +
                             Response("http://evil.example/etc/cron.d/", CollectionProps) +
                             Response("/dav/top/sub/../../../raw.txt", file) +
                             Response("/dav/top/ok.txt", file) +
                             Response("/dav/top/sub/", CollectionProps)))),
        Answer(Http("200 OK", "good")),
        Answer(Http("207 Multi-Status",
                    MultiStatus(Response("/dav/top/sub/", CollectionProps) +
                                Response("/dav/top/sub/..%2F..%2F..%2Fdeep.txt", file) +
                                Response("/dav/top/sub/fine.txt", file)))),
        Answer(Http("200 OK", "fine")),
    };
}

// Runs the whole script against an empty target and checks three things: what is on disk, what is
// reported and what was requested.
TEST(HostileTree, NamesThatClimbOutAreNeverWritten) {
    TempDir root;
    const std::string target = root.File("target");
    fs::create_directory(target);
    TScriptedServer server(HostileScript());
    TWireClient w(server);
    // This takes the first answer of the script, so the download starts with the listing of top.
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("top"));
    const TTreeResult r = TTreeTransfer(w.Dav).DownloadCollection(target);

    const std::set<std::string> expected = {"target", "target/top", "target/top/ok.txt",
                                            "target/top/sub", "target/top/sub/fine.txt"};
    // The scan starts at the parent of the target, so an escape shows up too: from target/top,
    // "../../evil.txt" would land as evil.txt directly under the root, and from target/top/sub,
    // "../../../deep.txt" would land beside it.
    EXPECT_EQ(Everything(root.Path()), expected);
    EXPECT_EQ(ReadFile(target + "/top/ok.txt"), "good");
    EXPECT_EQ(r.FilesDone, 2);
    // Each left-out name is reported; none was asked for.
    EXPECT_EQ(r.Failures.size(), 8u);
    for (const TTreeFailure& f : r.Failures)
        EXPECT_EQ(f.Reason, "not a safe local name: not written") << f.Name;
    // Cutting at the first line end searches the request line alone, so header text cannot cause a
    // false match.
    for (const std::string& request : server.Requests()) {
        const std::string line = request.substr(0, request.find("\r\n"));
        EXPECT_TRUE(line.find("evil") == std::string::npos &&
                    line.find("etc") == std::string::npos && line.find("deep") == std::string::npos)
            << line;
    }
}

// The same script, but links already occupy both harmless names, so neither file may be stored.
TEST(HostileTree, ALinkInTheTargetIsNotWrittenThrough) {
    TempDir root;
    const std::string target = root.File("target");
    fs::create_directories(target + "/top");
    WriteFile(root.File("outside.txt"), "keep");
    fs::create_symlink(root.File("outside.txt"), target + "/top/ok.txt");
    // This link leads back to the root, so writing top/sub/fine.txt through it would create
    // fine.txt there, which is checked below.
    fs::create_symlink(root.Path(), target + "/top/sub");
    TScriptedServer server(HostileScript());
    TWireClient w(server);
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("top"));
    const TTreeResult r = TTreeTransfer(w.Dav).DownloadCollection(target);
    EXPECT_EQ(ReadFile(root.File("outside.txt")), "keep");
    EXPECT_FALSE(fs::exists(root.File("fine.txt")));
    EXPECT_EQ(r.FilesDone, 0);
    // The hostile names fail here as well, for another reason, so the failures are filtered by
    // their reason before the names are compared.
    std::set<std::string> refused;
    for (const TTreeFailure& f : r.Failures)
        if (f.Reason.find("a symbolic link is there") != std::string::npos)
            refused.insert(f.Name);
    EXPECT_EQ(refused, (std::set<std::string>{"top/ok.txt", "top/sub/"}));
}

} // namespace
} // namespace zyn::test
