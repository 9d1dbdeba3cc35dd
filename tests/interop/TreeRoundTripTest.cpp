// Whole trees on each of the five servers: a tree of awkward names (every
// name of the names table, at the top and nested three deep, an empty
// folder, a 0-byte file) uploaded as a folder, compared on the server's
// disk, uploaded again over itself (the collections are there now),
// downloaded back and compared name for name and byte for byte. What a
// server does differently with a name is the names table's data.
#include "tests/interop/AwkwardNameTable.h"
#include "tests/interop/InteropSupport.h"
#include "webdav/TreeTransfer.h"

#include <filesystem>
#include <map>
#include <set>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

// The folders the names are nested in, three deep.
const std::string Nested = "new dir/caf\xC3\xA9/%20";

// Every file of the tree by its path below the top folder, with its content.
std::map<std::string, std::string> TreeFiles() {
    std::map<std::string, std::string> files;
    for (const std::string& folder : {std::string(), Nested + "/"})
        for (const std::string& name : FileNames)
            files[folder + name] = "content of " + folder + name + "\n";
    files["empty file"] = "";
    return files;
}

// The files below Root by relative path with their content, and its folders.
void ReadTree(const std::string& Root, std::map<std::string, std::string>& Files,
              std::set<std::string>& Folders) {
    for (auto it = fs::recursive_directory_iterator(Root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string relative = fs::relative(it->path(), Root).string();
        if (it->is_directory())
            Folders.insert(relative);
        else
            Files[relative] = ReadFile(it->path().string());
    }
}

std::string Failures(const TTreeResult& R) {
    std::string text;
    for (const TTreeFailure& f : R.Failures)
        text += "  " + f.Name + ": " + f.Reason + "\n";
    if (!R.StoppedBy.empty())
        text += "  stopped by " + R.StoppedBy + "\n";
    return text;
}

std::string BaseName(const std::string& Path) {
    return Path.substr(Path.rfind('/') + 1);
}
std::string FolderOf(const std::string& Path) {
    const std::size_t slash = Path.rfind('/');
    return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

class TreeRoundTrip : public ::testing::TestWithParam<TServerNames> {};

TEST_P(TreeRoundTrip, UpAgainAndBackByteForByte) {
    const TServerNames& E = GetParam();
    ZYN_REQUIRE_SERVER(E.Kind);
    DavServerOptions Options;
    Options.Kind = E.Kind;
    Options.MaxKeepAliveRequests = 0; // the whole tree on one connection
    DavServer Server(Options);
    TempDir Local;
    const std::string top = Local.File("tree");
    const std::map<std::string, std::string> files = TreeFiles();
    for (const auto& [path, content] : files) {
        fs::create_directories(top + "/" + FolderOf(path));
        WriteFile(top + "/" + path, content);
    }
    fs::create_directories(top + "/empty folder");
    const std::set<std::string> folders = {"empty folder", "new dir", "new dir/caf\xC3\xA9",
                                           "new dir/caf\xC3\xA9/%20"};

    // What the server stores, refuses, lists otherwise or cannot reach again.
    std::map<std::string, std::string> stored, back;
    std::set<std::string> refused, unreachable;
    for (const auto& [path, content] : files) {
        const TNameDifference* D = E.Find(BaseName(path));
        if (D != nullptr && D->Refused != 0) {
            refused.insert("tree/" + path);
            continue;
        }
        stored[path] = content;
        if (D != nullptr && D->Unlisted)
            continue;
        if (D != nullptr && D->Unreachable != 0) {
            unreachable.insert("tree/" + path);
            continue;
        }
        back[FolderOf(path) +
             (D != nullptr && !D->ListedAs.empty() ? D->ListedAs : BaseName(path))] = content;
    }

    TZynWebDav Dav;
    Point(Dav, Server);
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207);
    const std::set<int> connection = ClientPortsTo(Dav);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first upload" : "upload over the tree that is there");
        TTreeTransfer tree(Dav);
        const TTreeResult up = tree.UploadFolder(top);
        EXPECT_TRUE(up.StoppedBy.empty()) << Failures(up);
        EXPECT_EQ(up.FilesKnown, static_cast<std::int64_t>(files.size()));
        EXPECT_EQ(up.FilesDone, static_cast<std::int64_t>(stored.size())) << Failures(up);
        std::set<std::string> failed;
        for (const TTreeFailure& f : up.Failures)
            failed.insert(f.Name);
        EXPECT_EQ(failed, refused) << Failures(up);
        EXPECT_EQ(up.FoldersDone, 5);
        // One kept-alive connection for the whole tree; a server may close
        // it after refusing a name (lighttpd after its 400).
        if (round == 0 && refused.empty()) {
            EXPECT_EQ(ClientPortsTo(Dav), connection) << "not on the one kept-alive connection";
        }

        std::map<std::string, std::string> onDisk;
        std::set<std::string> foldersOnDisk;
        ReadTree(Server.DataDir() + "/tree", onDisk, foldersOnDisk);
        EXPECT_EQ(onDisk, stored);
        EXPECT_EQ(foldersOnDisk, folders);
        EXPECT_EQ(Dav.GetPath(), "/dav/");
        Dav.Refresh();
        ASSERT_EQ(Dav.FStatusCode, 207);
    }

    ASSERT_NE(SelectByName(Dav, "tree"), nullptr) << ListedNames(Dav);
    TempDir Down;
    const TTreeResult down = TTreeTransfer(Dav).DownloadCollection(Down.Path());
    EXPECT_TRUE(down.StoppedBy.empty()) << Failures(down);
    std::set<std::string> failed;
    for (const TTreeFailure& f : down.Failures)
        failed.insert(f.Name);
    EXPECT_EQ(failed, unreachable) << Failures(down);
    EXPECT_EQ(down.FilesDone, static_cast<std::int64_t>(back.size()));
    std::map<std::string, std::string> downloaded;
    std::set<std::string> foldersDown;
    ReadTree(Down.File("tree"), downloaded, foldersDown);
    EXPECT_EQ(downloaded, back);
    EXPECT_EQ(foldersDown, folders);
}

INSTANTIATE_TEST_SUITE_P(Servers, TreeRoundTrip, ::testing::ValuesIn(Matrix),
                         [](const auto& Info) { return DavServer::Name(Info.param.Kind); });

} // namespace
} // namespace zyn::test
