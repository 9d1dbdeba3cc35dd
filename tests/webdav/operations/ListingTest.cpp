// The listing on the wire and the walk over a 207 answer, against the
// scripted server.
#include "WireFixture.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

using namespace zyn;
using namespace zyn::test;

namespace {

// Runs Refresh against a scripted server and checks both ends: the PROPFIND request that goes out
// and the records made from the multistatus answer that comes back. Answers are scripted in
// advance, one per expected request, and the manager's list is read after the refresh. Some tests
// then select a record and delete it, to see which target reaches the wire; they wait for the
// request before looking it up in Requests().
std::string FirstLine(const std::string& Request) {
    return Request.substr(0, Request.find("\r\n"));
}

// Lines end in CRLF except the last, which makes 41 + 29 + 14 + 13 = 97 bytes. ListingRequest
// passes that number to Head, so a change here has to change it there.
const std::string AllProp = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                            "<D:propfind xmlns:D=\"DAV:\">\r\n"
                            "<D:allprop/>\r\n"
                            "</D:propfind>";

std::string ListingRequest(int Port) {
    return Head(Port, "PROPFIND", "/dav/", "Depth: 1\r\n" + XmlType, 97) + AllProp;
}

TEST(Listing, RequestCarriesOneDepthLineEvenAfterACollectionWasSelected) {
    TScriptedServer server({Answer(SmallListing()), Answer(SmallListing())});
    TWireClient c(server);
    c.Dav.Refresh();
    ASSERT_TRUE(c.Select("sub"));
    // Without a collection selected, the second request would prove nothing about the selection's
    // effect on the Depth line.
    ASSERT_TRUE(IsDirectory(*c.Dav.Selected()));
    c.Dav.Refresh();
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_EQ(AllProp.size(), 97u);
    EXPECT_EQ(server.Requests()[0], ListingRequest(server.Port()));
    EXPECT_EQ(server.Requests()[1], ListingRequest(server.Port()));
}

TEST(Listing, TheWorkedExampleGivesThreeRecords) {
    const std::string body = MultiStatus(
        Response("/dav/", CollectionProps +
                              "<D:getlastmodified>Mon, 21 Dec 2026 07:20:10 GMT</D:getlastmodified>"
                              "<D:lockdiscovery/>") +
        Response("/dav/docs/", CollectionProps) +
        Response("/dav/a%20b.txt",
                 "<D:getcontentlength>512</D:getcontentlength>"
                 "<D:getcontenttype>text/plain</D:getcontenttype><D:resourcetype/>"
                 "<D:lockdiscovery><D:activelock><D:locktype><D:write/></D:locktype>"
                 "<D:lockscope><D:exclusive/></D:lockscope><D:owner>My Lock</D:owner>"
                 "<D:locktoken><D:href>opaquelocktoken:1234</D:href></D:locktoken>"
                 "<D:depth>0</D:depth><D:timeout>Infinite</D:timeout></D:activelock>"
                 "</D:lockdiscovery>"));
    TScriptedServer server({Answer(Http("207 Multi-Status", body))});
    TWireClient c(server);
    c.Dav.Refresh();
    ASSERT_EQ(c.Dav.Count(), 3);
    EXPECT_EQ(c.Dav.Selected(), c.Dav.GetResource(0));

    struct Row {
        const char* HRef;
        const char* Name;
        bool Dir;
        std::int64_t Length;
    };
    // The listed collection itself is named ".", a member by its last segment without the closing
    // slash. Only FName is decoded: %20 becomes a space there, while FHRef and FPath keep the
    // escaped form. A length of -1 means that none was reported.
    const Row rows[] = {{"/dav/", ".", true, -1},
                        {"/dav/docs/", "docs", true, -1},
                        {"/dav/a%20b.txt", "a b.txt", false, 512}};
    for (int i = 0; i < 3; ++i) {
        auto r = c.Dav.GetResource(i);
        EXPECT_EQ(r->FHRef, rows[i].HRef);
        EXPECT_EQ(r->FPath, rows[i].HRef);
        EXPECT_EQ(r->FName, rows[i].Name);
        EXPECT_EQ(IsDirectory(*r), rows[i].Dir);
        EXPECT_EQ(r->FContentLength, rows[i].Length);
        EXPECT_EQ(StatusText(*r), "OK");
        EXPECT_EQ(r->FListIndex, i);
    }
    EXPECT_GT(c.Dav.GetResource(0)->FLastModified, 0);
    const auto& lock = c.Dav.GetResource(2)->FLockEntry;
    EXPECT_EQ(lock.FLockType, ltWrite);
    EXPECT_EQ(lock.FLockScope, lsExclusive);
    // The owner is kept as a line of text, made of element name, equals sign, value and a carriage
    // return, not as the bare value.
    EXPECT_EQ(lock.FOwner, "owner=My Lock\r");
    EXPECT_EQ(lock.FLockToken, "opaquelocktoken:1234");
    EXPECT_EQ(lock.FDepth, "0");
    EXPECT_EQ(lock.FTimeout, "Infinite");
    EXPECT_EQ(c.Dav.GetResource(1)->FLockEntry.FLockType, ltNone);
}

struct WalkCase {
    const char* What;
    std::string Status;
    std::string Body;
    std::vector<std::string> HRefs;
};

TEST(Listing, WalkOverTheAnswer) {
    // Two things decide whether records are made: the status has to be 207 and the elements need a
    // namespace prefix. The status inside a propstat does not count, so the 404 one still gives
    // its record.
    const WalkCase cases[] = {
        {"no namespace prefix lists nothing",
         "207 Multi-Status",
         "<multistatus><response><href>/dav/</href></response></multistatus>",
         {}},
        {"responsedescription without href is passed over",
         "207 Multi-Status",
         MultiStatus("<D:responsedescription>all fine</D:responsedescription>" +
                     Response("/dav/x", "")),
         {"/dav/x"}},
        {"two hrefs: the first is used",
         "207 Multi-Status",
         MultiStatus("<D:response><D:href>/dav/one</D:href><D:href>/dav/two</D:href>"
                     "</D:response>"),
         {"/dav/one"}},
        {"200 instead of 207 lists nothing", "200 OK", MultiStatus(Response("/dav/", "")), {}},
        {"an error page lists nothing", "404 Not Found", "<html><body>missing</body></html>", {}},
        {"a 404 first propstat still adds the record",
         "207 Multi-Status",
         MultiStatus(Response("/dav/gone", FileProps("7"), "HTTP/1.1 404 Not Found")),
         {"/dav/gone"}},
    };
    for (const auto& c : cases) {
        TScriptedServer server({Answer(Http(c.Status, c.Body))});
        TWireClient w(server);
        // Called without ErrorOf: a 200 or a 404 answer is no error for Refresh, it just leaves
        // the list empty, and an exception would fail the test.
        w.Dav.Refresh();
        std::vector<std::string> got;
        for (int i = 0; i < w.Dav.Count(); ++i)
            got.push_back(w.Dav.GetResource(i)->FHRef);
        EXPECT_EQ(got, c.HRefs) << c.What;
        // The tree holds the parsed body whatever the status.
        EXPECT_GT(w.Dav.FReader.FRoot->FChildren.Count(), 0) << c.What;
    }
}

TEST(Listing, ConversionErrorInTheThirdResponseKeepsWhatWasRead) {
    const std::string body =
        MultiStatus(Response("/dav/", CollectionProps) + Response("/dav/a", FileProps("1")) +
                    Response("/dav/b", "<D:getetag>\"e1\"</D:getetag>" + FileProps("")) +
                    Response("/dav/c", FileProps("3")));
    TScriptedServer server({Answer(Http("207 Multi-Status", body))});
    TWireClient c(server);
    try {
        c.Dav.Refresh();
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'' is not a valid integer value");
    }
    // The record joins the list before its properties are read, so the one that failed is still
    // there as the third. The walk ends with the error, and /dav/c never gets a record.
    ASSERT_EQ(c.Dav.Count(), 3);
    auto third = c.Dav.GetResource(2);
    EXPECT_EQ(third->FHRef, "/dav/b");
    EXPECT_EQ(third->FETag, "\"e1\"");    // read before the error
    EXPECT_EQ(third->FContentLength, -1); // the failing field
    // Its names come before its properties: the record names its path.
    EXPECT_EQ(third->FPath, "/dav/b");
    EXPECT_EQ(third->FName, "b");
}

// A listing that ends in an error leaves no record that a request could
// name with an empty target: a getcontentlength of 2^64 is the documented
// error, and the half-read record is deleted by its path.
TEST(Listing, RecordHalfReadBeforeAnErrorIsUsedByItsPath) {
    const std::string body =
        MultiStatus(Response("/dav/", CollectionProps) +
                    Response("/dav/big.txt", FileProps("18446744073709551616")));
    TScriptedServer server({Answer(Http("207 Multi-Status", body)),
                            Answer("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n")});
    TWireClient c(server);
    EXPECT_NE(ErrorOf([&] { c.Dav.Refresh(); }), "");
    ASSERT_EQ(c.Dav.Count(), 2);
    for (const auto& e : c.Dav.Resources())
        EXPECT_FALSE(e.Object->FPath.empty()) << e.Text;
    // Index 1 is the record whose length failed to convert; its path was set before that, so
    // DeleteResource has a target.
    c.Dav.SetItemIndex(1);
    EXPECT_TRUE(c.Dav.DeleteResource());
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_EQ(FirstLine(server.Requests()[1]), "DELETE /dav/big.txt HTTP/1.1");
}

// Relative hrefs name members of the listed collection; one that climbs
// above the server's root makes no record, so no request can name it.
TEST(Listing, RelativeHrefsAreReadAgainstTheCollectionAndClimbingOnesAreLeftOut) {
    // Against /dav/, the empty href is the collection itself and sub/../g.txt comes to /dav/g.txt.
    // In ../../etc/passwd the first step up reaches / and the second would leave it;
    // /dav/../../x.txt does the same although it starts at the root.
    const std::string body = MultiStatus(
        Response("", CollectionProps) + Response("f.txt", FileProps("1")) +
        Response("../../etc/passwd", FileProps("2")) +
        Response("/dav/../../x.txt", FileProps("3")) + Response("sub/../g.txt", FileProps("4")));
    const std::string deleted = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n";
    TScriptedServer server(
        {Answer(Http("207 Multi-Status", body)), Answer(deleted), Answer(deleted)});
    TWireClient c(server);
    c.Dav.Refresh();
    std::vector<std::string> paths;
    for (const auto& e : c.Dav.Resources())
        paths.push_back(e.Object->FPath);
    EXPECT_EQ(paths, (std::vector<std::string>{"/dav/", "/dav/f.txt", "/dav/g.txt"}));
    // Left-out responses take no index: g.txt is the fifth response but the third record, and its
    // length of 4 shows that it got its own properties.
    EXPECT_EQ(c.Dav.GetResource(1)->FListIndex, 1);
    EXPECT_EQ(c.Dav.GetResource(2)->FListIndex, 2);
    EXPECT_EQ(c.Dav.GetResource(2)->FContentLength, 4);
    // Index 2 still names g.txt after the first delete, so DeleteResource leaves the positions in
    // the list as they are.
    for (int i : {1, 2}) {
        c.Dav.SetItemIndex(i);
        EXPECT_TRUE(c.Dav.DeleteResource());
    }
    ASSERT_TRUE(server.WaitForRequests(3));
    EXPECT_EQ(FirstLine(server.Requests()[1]), "DELETE /dav/f.txt HTTP/1.1");
    EXPECT_EQ(FirstLine(server.Requests()[2]), "DELETE /dav/g.txt HTTP/1.1");
}

// A record without a server path (one a caller made, not a listing) is
// never sent as a request target.
TEST(Listing, RecordWithoutAPathIsNeverARequestTarget) {
    TScriptedServer server;
    TWireClient c(server);
    // AddResource fills in the href and leaves the path empty; a listing sets the path for the
    // records it makes.
    c.Dav.AddResource("odd");
    c.Dav.SetItemIndex(0);
    const std::string error = "The selected resource has no server path (href \"odd\")";
    EXPECT_EQ(ErrorOf([&] { c.Dav.DeleteResource(); }), error);
    EXPECT_EQ(ErrorOf([&] { c.Dav.LockResource("me", ltWrite, lsExclusive); }), error);
    EXPECT_EQ(ErrorOf([&] { c.Dav.UnlockResource(); }), error);
    TempDir dir;
    EXPECT_EQ(ErrorOf([&] { c.Dav.Download(dir.File("x")); }), error);
    // The path is checked before a connection is opened, not just before the request is sent.
    EXPECT_EQ(server.Connections(), 0);
}

TEST(Listing, TwoCallsGiveTheSameListNotADoubledOne) {
    TScriptedServer server({Answer(SmallListing()), Answer(SmallListing())});
    TWireClient c(server);
    c.Dav.Refresh();
    auto before = c.Dav.GetResource(2);
    c.Dav.Refresh();
    EXPECT_EQ(c.Dav.Count(), 3);
    EXPECT_EQ(c.Dav.GetResource(2)->FName, "a b.txt");
    EXPECT_EQ(before->FName, "a b.txt"); // a record of the earlier listing stays readable
    EXPECT_EQ(server.Connections(), 1);  // both on the kept-alive connection
}

TEST(Listing, ABigListingArrivingInPiecesGivesEveryRecord) {
    // Larger than the steps in which the answer is parsed while it arrives,
    // sent chunked in odd pieces so that cuts fall inside tags and texts.
    std::string responses = Response("/dav/", CollectionProps);
    for (int i = 0; i < 1500; ++i)
        responses += Response("/dav/file%20" + std::to_string(i) + ".txt",
                              FileProps(std::to_string(i)) + "<D:getetag>\"e" + std::to_string(i) +
                                  "\"</D:getetag>");
    const std::string body = MultiStatus(responses);
    // Guards the test itself: with a much shorter body the answer might be parsed in a single
    // step, and the cuts would prove less.
    ASSERT_GT(body.size(), 200000u);
    std::string chunked = "HTTP/1.1 207 Multi-Status\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Each chunk is its size in hexadecimal, CRLF, the data, CRLF; 8000 bytes are announced as
    // 1f40. The last chunk is usually shorter, since substr stops at the end of the body, so the
    // size is taken from the part.
    for (std::size_t at = 0; at < body.size(); at += 8000) {
        const std::string part = body.substr(at, 8000);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        chunked += size + part + "\r\n";
    }
    chunked += "0\r\n\r\n";
    // A full chunk takes 8008 bytes with its framing, which is no multiple of 4093, so the cuts
    // fall at a different place from chunk to chunk.
    TScriptedServer server({Answer(chunked).Slowly(4093, std::chrono::milliseconds(0))});
    TWireClient c(server);
    c.Dav.Refresh();
    ASSERT_EQ(c.Dav.Count(), 1501);
    // The collection is record 0, so file i is at i + 1, and 1499 reaches the last of the 1501
    // records.
    for (int i : {0, 1, 700, 1499}) {
        auto r = c.Dav.GetResource(i + 1);
        EXPECT_EQ(r->FName, "file " + std::to_string(i) + ".txt");
        EXPECT_EQ(r->FContentLength, i);
        EXPECT_EQ(r->FETag, "\"e" + std::to_string(i) + "\"");
    }
    // The kept body is the answer without its chunk framing, with the position back at the start
    // for whoever reads it next.
    EXPECT_EQ(c.Dav.FResponseBody.DataString(), body);
    EXPECT_EQ(c.Dav.FResponseBody.Position(), 0);
}

} // namespace
