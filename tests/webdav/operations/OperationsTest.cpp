// The resource operations on the wire: URIs, header lines, bodies, success
// codes, the selection rule and local file failures.
#include "WireFixture.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace zyn;
using namespace zyn::test;

namespace {

// Each object owns one fresh folder and removes it with everything in it at the end of the scope.
// Tests that list the folder afterwards rely on it starting empty.
struct TTempDir {
    TTempDir() {
        // mkdtemp writes the final name over the six X characters, so the template has to be a
        // writable local array. It returns a pointer into that array, and the assignment copies
        // the text into Path before the array goes out of scope.
        char tmpl[] = "/tmp/zyn-ops-XXXXXX";
        Path = mkdtemp(tmpl);
    }
    // Only the folder's own path reaches the shell. The awkward file names that some tests create
    // inside it are never part of the command line.
    ~TTempDir() { std::system(("rm -rf '" + Path + "'").c_str()); }
    // Returns the full path, ready to be passed to Upload or ReadFile. The folder must already
    // exist, because an ofstream creates no folders; the test with "x/../y" therefore makes them
    // first.
    std::string File(const std::string& Name, const std::string& Content) const {
        std::string p = Path + "/" + Name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before the path is returned. Binary mode keeps the bytes as given.
        std::ofstream(p, std::ios::binary) << Content;
        return p;
    }
    std::string Path;
};

// The header line expected when a collection is selected, as in the DELETE of /dav/sub/ and in
// uploads made while the listed collection itself is selected. With a file selected the tests
// expect an empty string in its place.
const std::string Depth = "Depth: infinity\r\n";

// A name is data, not a path: its "/" becomes %2F, so "../up" creates one collection instead of
// climbing, and "%20" becomes %2520, so a name that looks encoded is not decoded on the server.
// The target ends in "/".
TEST(Operations, CreateCollectionSendsTheNameAsOneSegment) {
    struct Case {
        const char* Name;
        const char* URI;
        int Status;
        bool Result;
    };
    // An empty name is still sent, as "/dav//", and its false result comes from the 405 like that
    // of "exists". In this table 201 gives true and 405 gives false.
    const Case cases[] = {
        {"new", "/dav/new/", 201, true},           {"my dir", "/dav/my%20dir/", 201, true},
        {"100%", "/dav/100%25/", 201, true},       {"new?dir", "/dav/new%3Fdir/", 201, true},
        {"new#dir", "/dav/new%23dir/", 201, true}, {"%20", "/dav/%2520/", 201, true},
        {"../up", "/dav/..%2Fup/", 201, true},     {"", "/dav//", 405, false},
        {"exists", "/dav/exists/", 405, false},
    };
    for (const auto& c : cases) {
        // A new server and client for each case make Requests()[0] the request of this case. The
        // reason phrase is a plain "X", so the result has to come from the number.
        TScriptedServer server({Answer(Http(std::to_string(c.Status) + " X", ""))});
        TWireClient w(server);
        EXPECT_EQ(w.Dav.CreateCollection(c.Name), c.Result) << c.Name;
        ASSERT_TRUE(server.WaitForRequests(1));
        // No selection before a listing: no depth line.
        EXPECT_EQ(server.Requests()[0], Head(server.Port(), "MKCOL", c.URI, "", 0)) << c.Name;
    }
}

// Dots need no percent-encoding, so "." and ".." would go out unchanged and be resolved as the
// collection itself or its parent. Only the whole name is refused: "../up" passes in the test
// above because its slash is encoded.
TEST(Operations, CreateCollectionRefusesTheNamesOfThisAndTheParentCollection) {
    TScriptedServer server;
    TWireClient w(server);
    for (const char* name : {".", ".."})
        EXPECT_THROW(w.Dav.CreateCollection(name), ERequestError) << name;
    // Zero connections shows that the name is checked before the client even connects, not merely
    // before it sends.
    EXPECT_EQ(server.Connections(), 0);
}

// The request line alone, for comparing targets.
std::string RequestLine(const std::string& Request) {
    // If the text holds no line end, find gives npos and substr returns the whole text, so a
    // malformed request shows up in the comparison instead of throwing.
    return Request.substr(0, Request.find("\r\n"));
}

// One name through every operation: the listing of a path typed with it,
// the listed resource carrying it (DELETE, GET, LOCK act on its path), a
// collection created with it and a local file of that name uploaded. Every
// target goes out as a valid request target that names exactly that name.
TEST(Operations, AwkwardNamesReachEveryRequestLineAsThemselves) {
    struct Case {
        std::string Name;     // on disk and as the listing shows it
        std::string Typed;    // the path typed for a listing
        std::string Listed;   // its PROPFIND target
        std::string HRef;     // as a server lists the resource (XML text)
        std::string Resource; // the DELETE, GET and LOCK target
        std::string Local;    // the local file uploaded, below the test's folder
        std::string Put;      // its PUT target
        std::string Mkcol;    // the MKCOL target for Name
    };
    // The columns differ because a typed path keeps its slashes and valid escapes while a name is
    // encoded whole. "x/../y" is listed as /dav/x/../y/, created as x%2F..%2Fy, and uploaded as y,
    // the last part of the local path. A lone "%" typed in "100%" becomes %25, but a typed %2520
    // stays. A listed path keeps the server's spelling, such as the colon in "a:b" or the
    // lower-case %c3%a9, where the client's own encoding writes %3A and %C3%A9.
    const Case cases[] = {
        {"a:b", "/dav/a:b/", "/dav/a:b/", "/dav/a:b", "/dav/a:b", "a:b", "/dav/a%3Ab",
         "/dav/a%3Ab/"},
        {"a\\b", "/dav/a\\b/", "/dav/a%5Cb/", "/dav/a\\b", "/dav/a%5Cb", "a\\b", "/dav/a%5Cb",
         "/dav/a%5Cb/"},
        {"a?b", "/dav/a%3Fb/", "/dav/a%3Fb/", "/dav/a%3Fb", "/dav/a%3Fb", "a?b", "/dav/a%3Fb",
         "/dav/a%3Fb/"},
        {"a#b", "/dav/a#b/", "/dav/a%23b/", "/dav/a%23b", "/dav/a%23b", "a#b", "/dav/a%23b",
         "/dav/a%23b/"},
        {"a b", "/dav/a b/", "/dav/a%20b/", "/dav/a b", "/dav/a%20b", "a b", "/dav/a%20b",
         "/dav/a%20b/"},
        {"100%", "/dav/100%/", "/dav/100%25/", "/dav/100%25", "/dav/100%25", "100%", "/dav/100%25",
         "/dav/100%25/"},
        {"%20", "/dav/%2520/", "/dav/%2520/", "/dav/%2520", "/dav/%2520", "%20", "/dav/%2520",
         "/dav/%2520/"},
        {"x/../y", "/dav/x/../y/", "/dav/x/../y/", "/dav/x%2F..%2Fy", "/dav/x%2F..%2Fy", "x/../y",
         "/dav/y", "/dav/x%2F..%2Fy/"},
        {"a\tb", "/dav/a\tb/", "/dav/a%09b/", "/dav/a&#9;b", "/dav/a%09b", "a\tb", "/dav/a%09b",
         "/dav/a%09b/"},
        {"a b HTTP/1.0 c", "/dav/a b HTTP/1.0 c/", "/dav/a%20b%20HTTP/1.0%20c/",
         "/dav/a&#32;b HTTP%2F1.0 c", "/dav/a%20b%20HTTP%2F1.0%20c", "a b HTTP",
         "/dav/a%20b%20HTTP", "/dav/a%20b%20HTTP%2F1.0%20c/"},
        {"caf\xc3\xa9", "/dav/caf\xc3\xa9/", "/dav/caf%C3%A9/", "/dav/caf%c3%a9", "/dav/caf%c3%a9",
         "caf\xc3\xa9", "/dav/caf%C3%A9", "/dav/caf%C3%A9/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        // The folders a local name with "/" passes through.
        const std::string local = dir.Path + "/" + c.Local;
        // For "x/../y" the folder x has to exist, or the system could not resolve the path; the
        // file then ends up as y directly in the test's folder.
        std::filesystem::create_directories(std::filesystem::path(local).parent_path());
        dir.File(c.Local, "1");
        // The collection comes first and the resource second, so GetResource(1) in the failure
        // message below shows the name that the client made of this HRef. References such as &#9;
        // and &#32; are XML and are resolved before the path is used.
        const std::string listing =
            Http("207 Multi-Status", MultiStatus(Response("/dav/", CollectionProps) +
                                                 Response(c.HRef, FileProps("1"))));
        // The answers are used up in the order of the requests, so this list must stay in step
        // with the calls below: two listings, DELETE, GET, LOCK, MKCOL, PUT. The first listing may
        // be empty because only its target is checked.
        TScriptedServer server({Answer(Http("207 Multi-Status", MultiStatus(""))), Answer(listing),
                                Answer(Http("204 No Content", "")), Answer(Http("200 OK", "1")),
                                Answer(Http("200 OK", "")), Answer(Http("201 Created", "")),
                                Answer(Http("201 Created", ""))});
        TWireClient w(server);
        w.Dav.SetPath(c.Typed);
        w.Dav.Refresh();
        // The path goes back to /dav/ because MKCOL and PUT build their targets below the current
        // path, and because the resource to select is in this second listing.
        w.Dav.SetPath("/dav/");
        w.Dav.Refresh();
        // One selection serves DELETE, GET and LOCK: the client does not list again after the
        // DELETE, so the entry is still there for the other two.
        ASSERT_TRUE(w.Select(c.Name)) << w.Dav.GetResource(1)->FName;
        EXPECT_TRUE(w.Dav.DeleteResource());
        EXPECT_TRUE(w.Dav.Download(dir.Path + "/down"));
        EXPECT_TRUE(w.Dav.LockResource("me", ltWrite, lsExclusive));
        EXPECT_TRUE(w.Dav.CreateCollection(c.Name));
        EXPECT_TRUE(w.Dav.Upload(local));
        ASSERT_TRUE(server.WaitForRequests(7));
        const std::vector<std::string> want = {
            "PROPFIND " + c.Listed, "PROPFIND /dav/",   "DELETE " + c.Resource, "GET " + c.Resource,
            "LOCK " + c.Resource,   "MKCOL " + c.Mkcol, "PUT " + c.Put,
        };
        // The whole line is compared, so a space left unencoded would show. Sent raw, "a b
        // HTTP/1.0 c" would put a second protocol version in the middle of the line.
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(RequestLine(server.Requests()[i]), want[i] + " HTTP/1.1");
    }
}

// The five operations that work on a selection must throw before they prepare anything. An earlier
// exchange fills the buffers with known values, so that a premature change would be seen.
TEST(Operations, WithoutSelectionNothingIsSentAndTheBuffersStay) {
    TTempDir dir;
    const std::string local = dir.File("up.txt", "x");
    TScriptedServer server({Answer(Http("404 Not Found", "nothing here"))});
    TWireClient w(server);
    w.Dav.PrepareRequest(dmGET, "/dav/"); // an exchange whose buffers must survive
    // Execute is called directly instead of Refresh, so no listing is read and nothing becomes
    // selected, while the body of the 404 stays in FResponseBody.
    w.Dav.Execute(w.Dav.FRequestBody, w.Dav.FResponseBody);
    // Wrapping the calls gives them one signature, so the same checks run after each, whatever its
    // arguments.
    const std::vector<std::function<bool()>> ops = {
        [&] { return w.Dav.DeleteResource(); },
        [&] { return w.Dav.Download(dir.Path + "/down.txt"); },
        [&] { return w.Dav.Upload(local); },
        [&] { return w.Dav.LockResource("My Lock", ltWrite, lsExclusive); },
        [&] { return w.Dav.UnlockResource(); },
    };
    for (const auto& op : ops) {
        // A try block is used because the message is checked as well as the type. ADD_FAILURE is
        // reached only if the operation returns; an exception of another type leaves the test and
        // fails it.
        try {
            op();
            ADD_FAILURE() << "no error";
        } catch (const ESelectionError& e) {
            EXPECT_STREQ(e.what(), "Select resource first");
        }
        EXPECT_EQ(w.Dav.FResponseBody.DataString(), "nothing here");
        EXPECT_EQ(w.Dav.FRequestHeaders[0], "GET /dav/ HTTP/1.1");
    }
    // The one request is the GET made by hand above.
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(access((dir.Path + "/down.txt").c_str(), F_OK), -1); // no file made either
}

TEST(Operations, DeleteSucceedsOn204And200) {
    struct Case {
        int Status;
        bool Result;
    };
    // A refusal by the server is a false result, not an exception: 404 and 423 return normally.
    // 200 counts as success beside 204.
    for (const Case c : {Case{204, true}, Case{200, true}, Case{404, false}, Case{423, false}}) {
        TScriptedServer server(
            {Answer(SmallListing()), Answer(Http(std::to_string(c.Status) + " X", ""))});
        TWireClient w(server);
        w.Dav.Refresh();
        // Select takes the name as shown, with its space; the request below carries the same
        // resource as a%20b.txt.
        ASSERT_TRUE(w.Select("a b.txt"));
        EXPECT_EQ(w.Dav.DeleteResource(), c.Result) << c.Status;
        ASSERT_TRUE(server.WaitForRequests(2));
        EXPECT_EQ(server.Requests()[1], Head(server.Port(), "DELETE", "/dav/a%20b.txt", "", 0));
    }
}

TEST(Operations, DeletingACollectionCarriesDepthInfinity) {
    TScriptedServer server({Answer(SmallListing()), Answer(Http("204 No Content", ""))});
    TWireClient w(server);
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("sub"));
    EXPECT_TRUE(w.Dav.DeleteResource());
    ASSERT_TRUE(server.WaitForRequests(2));
    // For a collection the target keeps its final "/" and the depth line is added. The test above
    // deletes a file and expects neither.
    EXPECT_EQ(server.Requests()[1], Head(server.Port(), "DELETE", "/dav/sub/", Depth, 0));
}

// What the download's folder holds afterwards: the target, if any, and
// nothing else (no temporary file left behind).
std::vector<std::string> FolderEntries(const std::string& Path) {
    // A directory iterator leaves out only "." and "..", so a temporary file whose name starts
    // with a dot would be found too. Its order is unspecified, hence the sort before comparing
    // with fixed lists.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Path))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// No scripted body has this text, so finding it in the file afterwards proves that the old content
// is still there.
const std::string OldCopy = "the local copy from before";

// A download replaces the file only with the body of a complete 200; any
// other answer leaves the file as it was (absent, or its old content) and
// its body in the response-body buffer, where the window shows it.
TEST(Operations, DownloadReplacesTheFileOnlyWithA200) {
    struct Case {
        const char* Name;
        std::string Answer;
        bool Result;
        std::string Content;  // of the file afterwards; "" with Existing false: absent
        std::string Buffered; // FResponseBody afterwards
    };
    // In the chunked case the sizes 3 and 2 frame "abc" and "de" and the 0 ends the body, so the
    // file must hold "abcde" without the framing. An empty 200 is a complete answer too: it leaves
    // an empty file, not an absent one or the old copy.
    const Case cases[] = {
        {"200", Http("200 OK", "hello"), true, "hello", ""},
        {"chunked 200",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
         true, "abcde", ""},
        {"empty 200", Http("200 OK", ""), true, "", ""},
        {"404", Http("404 Not Found", "<html>gone</html>"), false, OldCopy, "<html>gone</html>"},
        {"401", Http("401 Unauthorized", "log in first"), false, OldCopy, "log in first"},
    };
    // Each answer is tried with and without a file at the target, since leaving things as they
    // were means the old content in one case and no file in the other.
    for (const auto& c : cases)
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (existing ? " over a file" : " into no file"));
            TTempDir dir;
            const std::string target = dir.Path + "/down.bin";
            if (existing)
                dir.File("down.bin", OldCopy);
            TScriptedServer server({Answer(SmallListing()), Answer(c.Answer)});
            TWireClient w(server);
            w.Dav.Refresh();
            ASSERT_TRUE(w.Select("a b.txt"));
            EXPECT_EQ(w.Dav.Download(target), c.Result);
            EXPECT_EQ(server.Requests()[1], Head(server.Port(), "GET", "/dav/a%20b.txt", "", 0));
            // After a success, or with a file there before, the folder must hold exactly that one
            // entry. After a refusal into an empty folder it must still be empty.
            if (c.Result || existing) {
                EXPECT_EQ(FolderEntries(dir.Path), std::vector<std::string>{"down.bin"});
                EXPECT_EQ(ReadFile(target), c.Result ? c.Content : OldCopy);
            } else {
                EXPECT_TRUE(FolderEntries(dir.Path).empty());
            }
            // After a success the buffer is empty because the body went to the file; after a
            // refusal it holds the server's text.
            EXPECT_EQ(w.Dav.FResponseBody.DataString(), c.Buffered);
        }
}

// A 200 whose body did not arrive whole, or whose length no reader can
// know (a negative Content-Length: the body is left unread), is no content
// for the file.
TEST(Operations, DownloadCutShortLeavesTheFileAsItWas) {
    // The first answer promises 10 bytes and delivers 5. The second delivers a full chunk of 5 but
    // not the closing chunk of size 0, so its end is never confirmed. The third has a length that
    // cannot be used at all.
    const struct {
        std::string Answer;
        std::string Error;
    } cuts[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", "Connection closed"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n12345\r\n",
         "Connection closed"},
        {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n12345",
         "Negative Content-Length in the answer: its body was not read"},
    };
    for (const auto& [cut, error] : cuts)
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(cut + (existing ? " over a file" : " into no file"));
            TTempDir dir;
            const std::string target = dir.Path + "/part.bin";
            if (existing)
                dir.File("part.bin", OldCopy);
            // The server closes the connection after the answer, which is how the client learns
            // that the missing bytes will not come.
            TScriptedServer server({Answer(SmallListing()), Answer(cut).Then(enClose)});
            TWireClient w(server);
            w.Dav.Refresh();
            ASSERT_TRUE(w.Select("a b.txt"));
            try {
                w.Dav.Download(target);
                ADD_FAILURE() << "no error";
            } catch (const EZynError& e) {
                // rfind with position 0 can match only at the start, so this is a prefix test: 0
                // if the message begins with the expected text, npos otherwise. Whatever follows
                // the prefix is left open.
                EXPECT_EQ(std::string(e.what()).rfind(error, 0), 0u) << e.what();
            }
            if (existing) {
                EXPECT_EQ(FolderEntries(dir.Path), std::vector<std::string>{"part.bin"});
                EXPECT_EQ(ReadFile(target), OldCopy);
            } else {
                EXPECT_TRUE(FolderEntries(dir.Path).empty());
            }
            // Unlike the text of a refusal, the part of the body that did arrive is not kept in
            // the buffer either.
            EXPECT_EQ(w.Dav.FResponseBody.Size(), 0);
        }
}

TEST(Operations, CancelledDownloadLeavesTheFileAsItWas) {
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over a file" : "into no file");
        TTempDir dir;
        const std::string target = dir.Path + "/big.bin";
        if (existing)
            dir.File("big.bin", OldCopy);
        // A body of 8 MiB leaves plenty still to come when the first progress report with received
        // bytes arrives, so Cancel falls inside the transfer.
        TScriptedServer server(
            {Answer(SmallListing()), Answer(Http("200 OK", std::string(8 * 1024 * 1024, 'x')))});
        TWireClient w(server);
        w.Dav.Refresh();
        ASSERT_TRUE(w.Select("a b.txt"));
        // The callback is set only after Refresh, so it cannot cancel the listing. It waits for
        // received bytes, so the answer has begun when Cancel is called.
        w.Dav.FOnProgress = [](TZynWebDav& Sender, const TTransferProgress& P) {
            if (P.Received > 0)
                Sender.Cancel();
        };
        EXPECT_THROW(w.Dav.Download(target), ECancelled);
        if (existing) {
            EXPECT_EQ(FolderEntries(dir.Path), std::vector<std::string>{"big.bin"});
            EXPECT_EQ(ReadFile(target), OldCopy);
        } else {
            EXPECT_TRUE(FolderEntries(dir.Path).empty());
        }
    }
}

// Replacing the link itself would leave real.txt with its old content and turn the link into a
// plain file. The checks cover the link, the content, the permissions and leftovers.
TEST(Operations, DownloadThroughALinkReplacesWhatItPointsAt) {
    TTempDir dir;
    const std::string real = dir.File("real.txt", OldCopy);
    const std::string link = dir.Path + "/link.txt";
    // The link's target is relative and is resolved from the folder of the link, not from the
    // working directory of the test.
    ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);
    ::chmod(real.c_str(), 0640);
    TScriptedServer server({Answer(SmallListing()), Answer(Http("200 OK", "new content"))});
    TWireClient w(server);
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("a b.txt"));
    EXPECT_TRUE(w.Dav.Download(link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "new content");
    // The mode set above must survive the replacement; a newly created file would otherwise get
    // its mode from the defaults of the process. The mask keeps only the read, write and execute
    // bits.
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    EXPECT_EQ(FolderEntries(dir.Path), (std::vector<std::string>{"link.txt", "real.txt"}));
}

// Only the last part of the local path goes into the target, below the listed collection. 200, 201
// and 204 count as success and 423 gives false.
TEST(Operations, UploadNamesTheTargetAfterTheLocalFile) {
    TTempDir dir;
    struct Case {
        std::string Local;
        std::string URI;
        int Status;
        bool Result;
    };
    // "#" has to become %23, or the rest of the name would be taken for a fragment. The two UTF-8
    // bytes of the accented letter are encoded one by one, as %C3%A9.
    const Case cases[] = {
        {"my file#1.txt", "/dav/my%20file%231.txt", 201, true},
        {"caf\xc3\xa9.txt", "/dav/caf%C3%A9.txt", 204, true},
        {"plain.txt", "/dav/plain.txt", 200, true},
        {"locked.txt", "/dav/locked.txt", 423, false},
    };
    for (const auto& c : cases) {
        const std::string local = dir.File(c.Local, "0123456789");
        TScriptedServer server(
            {Answer(SmallListing()), Answer(Http(std::to_string(c.Status) + " X", ""))});
        TWireClient w(server);
        w.Dav.Refresh();
        EXPECT_EQ(w.Dav.Upload(local), c.Result) << c.Local;
        ASSERT_TRUE(server.WaitForRequests(2));
        // The listed collection itself stays selected, so the depth line goes too.
        EXPECT_EQ(server.Requests()[1],
                  Head(server.Port(), "PUT", c.URI, Depth + XmlType, 10) + "0123456789")
            << c.Local;
    }
}

// With no body there is no content type line, and the length is 0. The depth line is missing for
// another reason: a file is selected here, not the collection.
TEST(Operations, UploadOfAnEmptyFileSendsNoContentType) {
    TTempDir dir;
    const std::string local = dir.File("empty.txt", "");
    TScriptedServer server({Answer(SmallListing()), Answer(Http("201 Created", ""))});
    TWireClient w(server);
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("a b.txt"));
    EXPECT_TRUE(w.Dav.Upload(local));
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_EQ(server.Requests()[1], Head(server.Port(), "PUT", "/dav/empty.txt", "", 0));
}

TEST(Operations, LocalFilesThatCannotBeUsedRaiseBeforeAnythingIsSent) {
    TTempDir dir;
    TScriptedServer server({Answer(SmallListing())});
    TWireClient w(server);
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("a b.txt"));
    // Both paths fail locally, one because the file to read is missing and one because the folder
    // to write into is. Each message must name the path.
    const std::string missing = dir.Path + "/no-such-file.txt";
    const std::string unwritable = dir.Path + "/no-such-dir/out.txt";
    try {
        w.Dav.Upload(missing);
        ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    // A named pipe (like a device) is no file to replace: it stays what it is.
    const std::string fifo = dir.Path + "/pipe";
    // Opening a pipe for writing blocks while nobody reads from it, so a Download that simply
    // opened its target would hang here instead of raising an error.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // An empty name names no file: refused before the request, not after
    // the whole body has arrived.
    for (const std::string& target : {unwritable, dir.Path, std::string(), fifo}) {
        try {
            w.Dav.Download(target);
            ADD_FAILURE() << "no error for " << target;
        } catch (const EFileError& e) {
            EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(w.Dav.FRequestHeaders[0], "GET /dav/a%20b.txt HTTP/1.1"); // prepared, not sent
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(Operations, LockSendsTheTimeoutLineAndThe189ByteBody) {
    // The lines are joined by CRLF, with none after the last. The size check below ties this text
    // to the length of 189 expected in the head.
    const std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                             "<D:lockinfo xmlns:D=\"DAV:\">\r\n"
                             "<D:lockscope><D:exclusive/></D:lockscope>\r\n"
                             "<D:locktype><D:write/></D:locktype>\r\n"
                             "<D:owner>My Lock</D:owner></D:lockinfo>";
    ASSERT_EQ(body.size(), 189u);
    // The same call is answered twice, first with 200 and then with 423, so the result is seen to
    // follow the status. Only the first LOCK is compared byte by byte.
    TScriptedServer server({Answer(SmallListing()), Answer(Http("200 OK", "<D:prop/>")),
                            Answer(Http("423 Locked", ""))});
    TWireClient w(server);
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("a b.txt"));
    EXPECT_TRUE(w.Dav.LockResource("My Lock", ltWrite, lsExclusive));
    EXPECT_FALSE(w.Dav.LockResource("My Lock", ltWrite, lsExclusive));
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_EQ(server.Requests()[1],
              Head(server.Port(), "LOCK", "/dav/a%20b.txt",
                   "Timeout: Infinite, Second-4100000000\r\n" + XmlType, 189) +
                  body);
}

// ltNone has no name to put after "D:", so the element is written as <D:/>. The scope beside it
// still follows its own argument, here shared.
TEST(Operations, LockWithNoTypeWritesTheBarePrefix) {
    TScriptedServer server({Answer(SmallListing()), Answer(Http("200 OK", ""))});
    TWireClient w(server);
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("a b.txt"));
    w.Dav.LockResource("me", ltNone, lsShared);
    ASSERT_TRUE(server.WaitForRequests(2));
    const std::string sent = server.Requests()[1];
    EXPECT_NE(sent.find("<D:lockscope><D:shared/></D:lockscope>\r\n<D:locktype><D:/></D:locktype>"),
              std::string::npos);
    EXPECT_NE(sent.find("<D:owner>me</D:owner>"), std::string::npos);
}

TEST(Operations, UnlockSendsTheListedTokenOrNothingBetweenTheBrackets) {
    // Only l.txt carries an active lock with a token; free.txt has none. No LOCK is sent in this
    // test, so the token in the first UNLOCK can only come from this listing.
    const std::string locked = Http(
        "207 Multi-Status",
        MultiStatus(Response("/dav/", CollectionProps) +
                    Response("/dav/l.txt", FileProps("1") +
                                               "<D:lockdiscovery><D:activelock><D:locktoken>"
                                               "<D:href>opaquelocktoken:abc</D:href></D:locktoken>"
                                               "</D:activelock></D:lockdiscovery>") +
                    Response("/dav/free.txt", FileProps("1"))));
    TScriptedServer server(
        {Answer(locked), Answer(Http("204 No Content", "")), Answer(Http("400 Bad Request", ""))});
    TWireClient w(server);
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("l.txt"));
    EXPECT_TRUE(w.Dav.UnlockResource());
    ASSERT_TRUE(w.Select("free.txt"));
    EXPECT_FALSE(w.Dav.UnlockResource());
    ASSERT_TRUE(server.WaitForRequests(3));
    EXPECT_EQ(server.Requests()[1], Head(server.Port(), "UNLOCK", "/dav/l.txt",
                                         "Lock-Token: <opaquelocktoken:abc>\r\n", 0));
    // Without a listed token the request is still sent, with empty brackets, and it is the
    // server's 400 that makes the result false.
    EXPECT_EQ(server.Requests()[2],
              Head(server.Port(), "UNLOCK", "/dav/free.txt", "Lock-Token: <>\r\n", 0));
}

// A real exchange first gives the status, headers and body known values. After both calls these
// must be unchanged and the request count must still be 1.
TEST(Operations, ReservedOperationsAnswerTrueAndTouchNothing) {
    TScriptedServer server({Answer(Http("207 Multi-Status", "body"))});
    TWireClient w(server);
    w.Dav.PrepareRequest(dmPROPFIND, "/dav/");
    w.Dav.Execute(w.Dav.FRequestBody, w.Dav.FResponseBody);
    EXPECT_TRUE(w.Dav.ReservedA());
    EXPECT_TRUE(w.Dav.ReservedB());
    EXPECT_EQ(w.Dav.FResponseBody.DataString(), "body");
    EXPECT_EQ(w.Dav.FResponseHeaders[0], "HTTP/1.1 207 Multi-Status");
    EXPECT_EQ(w.Dav.FStatusCode, 207);
    EXPECT_EQ(server.Requests().size(), 1u);
}

} // namespace
