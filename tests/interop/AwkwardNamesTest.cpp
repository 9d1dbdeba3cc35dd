// Awkward names on each of the five servers: files whose names hold
// characters that a URI must escape, or that a client could take for
// separators, are uploaded, listed under the names they have on disk,
// downloaded and compared, and deleted; collections with such names are
// created, listed by a typed path, and deleted. What differs between servers is data in one table.
#include "platform/PathEncode.h"
#include "tests/interop/AwkwardNameTable.h"
#include "tests/interop/InteropSupport.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

std::string Answer(const TZynWebDav& Dav) {
    return Dav.FRequestHeaders[0] + " -> " + Dav.FStatusLine + "\n" +
           Dav.FResponseBody.DataString().substr(0, 1000);
}

class AwkwardNames : public ::testing::TestWithParam<TServerNames> {};

TEST_P(AwkwardNames, RoundTrip) {
    const TServerNames& E = GetParam();
    ZYN_REQUIRE_SERVER(E.Kind);
    DavServerOptions Options;
    Options.Kind = E.Kind;
    DavServer Server(Options);
    const std::string Data = Server.DataDir();
    TempDir Local;
    TZynWebDav Dav;
    Point(Dav, Server);
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207) << Answer(Dav);

    // Upload: each file lands under its own name, nothing else is written.
    std::set<std::string> Stored;
    for (const std::string& Name : FileNames) {
        SCOPED_TRACE(Name);
        const TNameDifference* D = E.Find(Name);
        WriteFile(Local.File(Name), "content of " + Name + "\n");
        EXPECT_EQ(Dav.Upload(Local.File(Name)), D == nullptr || D->Refused == 0) << Answer(Dav);
        if (D != nullptr && D->Refused != 0) {
            EXPECT_EQ(Dav.FStatusCode, D->Refused) << Answer(Dav);
            continue;
        }
        Stored.insert(Name);
        EXPECT_TRUE(fs::exists(Data + "/" + Name));
        if (fs::exists(Data + "/" + Name)) {
            EXPECT_EQ(ReadFile(Data + "/" + Name), "content of " + Name + "\n");
        }
    }
    for (const std::string& Name : CollectionNames) {
        SCOPED_TRACE(Name);
        const TNameDifference* D = E.Find(Name);
        Dav.SetItemIndex(0);
        EXPECT_EQ(Dav.CreateCollection(Name), D == nullptr || D->Refused == 0) << Answer(Dav);
        if (D != nullptr && D->Refused != 0) {
            EXPECT_EQ(Dav.FStatusCode, D->Refused) << Answer(Dav);
            continue;
        }
        Stored.insert(Name);
        EXPECT_TRUE(fs::is_directory(Data + "/" + Name));
    }
    // Nothing else was written: no name was cut or climbed elsewhere.
    std::set<std::string> OnDisk;
    for (const auto& Entry : fs::directory_iterator(Data))
        OnDisk.insert(Entry.path().filename().string());
    EXPECT_EQ(OnDisk, Stored);

    // List: every name as on disk; download each file and compare.
    Dav.Connect();
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207) << Answer(Dav);
    // The listed name of each stored entry, or "" when it is not listed.
    auto ListedName = [&](const std::string& Name) {
        const TNameDifference* D = E.Find(Name);
        if (D != nullptr && D->Unlisted)
            return std::string();
        return D != nullptr && !D->ListedAs.empty() ? D->ListedAs : Name;
    };
    for (const std::string& Name : Stored) {
        SCOPED_TRACE(Name);
        const std::string Listed = ListedName(Name);
        TResourcePtr R = SelectByName(Dav, Listed.empty() ? Name : Listed);
        if (Listed.empty()) {
            EXPECT_EQ(R, nullptr);
            continue;
        }
        ASSERT_NE(R, nullptr) << ListedNames(Dav);
        const bool Collection = fs::is_directory(Data + "/" + Name);
        EXPECT_EQ(IsDirectory(*R), Collection);
        if (Collection)
            continue;
        const std::string Down = Local.File("downloaded " + Listed.substr(0, 200));
        const TNameDifference* D = E.Find(Name);
        if (D != nullptr && D->Unreachable != 0) {
            EXPECT_FALSE(Dav.Download(Down));
            EXPECT_EQ(Dav.FStatusCode, D->Unreachable) << Answer(Dav);
            EXPECT_FALSE(fs::exists(Down));
            continue;
        }
        EXPECT_TRUE(Dav.Download(Down)) << Answer(Dav);
        EXPECT_EQ(ReadFile(Down), "content of " + Name + "\n");
    }
    EXPECT_EQ(Dav.Count(), 1 + static_cast<int>(std::count_if(
                                   Stored.begin(), Stored.end(),
                                   [&](const std::string& N) { return !ListedName(N).empty(); })))
        << ListedNames(Dav);

    // List each new collection by a typed path: with upper-case escapes, and
    // raw where the name reads the same raw (no "?", no "%" escape). The
    // collection itself is ".", its file is named as on disk.
    for (const std::string& Name : CollectionNames) {
        if (Stored.count(Name) == 0)
            continue;
        WriteFile(Data + "/" + Name + "/inner file.txt", "inside\n");
        Server.AdoptDataDir();
        std::vector<std::string> Typed = {"/dav/" + EncodeFileName(Name) + "/"};
        if (Name.find('?') == std::string::npos && Name != "%20")
            Typed.push_back("/dav/" + Name + "/");
        for (const std::string& Path : Typed) {
            SCOPED_TRACE(Path);
            Dav.SetPath(Path);
            Dav.Connect();
            Dav.Refresh();
            ASSERT_EQ(Dav.FStatusCode, 207) << Answer(Dav);
            EXPECT_EQ(ListedNames(Dav), "[\".\", \"inner file.txt\"]");
        }
    }
    Dav.SetPath("/dav/");
    Dav.Connect();
    Dav.Refresh();
    ASSERT_EQ(Dav.FStatusCode, 207) << Answer(Dav);

    // Delete every listed entry through its listed path: exactly that entry goes.
    for (const std::string& Name : Stored) {
        SCOPED_TRACE(Name);
        const std::string Listed = ListedName(Name);
        if (Listed.empty() || SelectByName(Dav, Listed) == nullptr)
            continue;
        const TNameDifference* D = E.Find(Name);
        if (D != nullptr && D->Unreachable != 0) {
            EXPECT_FALSE(Dav.DeleteResource());
            EXPECT_EQ(Dav.FStatusCode, D->Unreachable) << Answer(Dav);
            EXPECT_TRUE(fs::exists(Data + "/" + Name));
            continue;
        }
        EXPECT_TRUE(Dav.DeleteResource()) << Answer(Dav);
        EXPECT_FALSE(fs::exists(Data + "/" + Name));
        OnDisk.erase(Name);
    }
    std::set<std::string> Left;
    for (const auto& Entry : fs::directory_iterator(Data))
        Left.insert(Entry.path().filename().string());
    EXPECT_EQ(Left, OnDisk);
}

INSTANTIATE_TEST_SUITE_P(Servers, AwkwardNames, ::testing::ValuesIn(Matrix),
                         [](const auto& Info) { return DavServer::Name(Info.param.Kind); });

} // namespace
} // namespace zyn::test
