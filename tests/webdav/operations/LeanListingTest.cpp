// The listing without the tree (records made as each response element is
// read, its storage reused) and without the body, against the listing that
// keeps both: every saved server answer, the generated Apache and tiny
// listings and a table of awkward bodies give the same records, in the same
// order, with the same fields, and the same error.
#include "bench/support/ApacheListing.h"
#include "platform/TcpClient.h"
#include "tests/support/Compressed.h"
#include "tests/support/RecordText.h"
#include "tests/support/TimeZone.h"
#include "tests/webdav/operations/WireFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zyn {
namespace {

using namespace test;

struct TListed {
    std::vector<std::string> Records;
    std::string Error;
    std::string Body;
    bool TreeEmpty = true;
    int Status = 0;
};

// Refresh of /dav/ against Answer, followed by a second exchange on the same
// connection, which must work whatever the listing raised.
TListed ListWith(const TScriptedAnswer& Answer, bool KeepTree, bool KeepBody) {
    TScriptedServer server({Answer, Answer});
    TWireClient c(server);
    c.Dav.SetKeepListingTree(KeepTree);
    c.Dav.SetKeepListingBody(KeepBody);
    TListed out;
    out.Error = ErrorOf<std::exception>([&] { c.Dav.Refresh(); });
    for (int i = 0; i < c.Dav.Count(); ++i)
        out.Records.push_back(RecordText(*c.Dav.GetResource(i)));
    out.Body = c.Dav.FResponseBody.DataString();
    out.TreeEmpty = c.Dav.FReader.FRoot->FChildren.Count() == 0;
    out.Status = c.Dav.FStatusCode;
    EXPECT_EQ(ErrorOf<std::exception>([&] { c.Dav.Refresh(); }), out.Error);
    EXPECT_EQ(server.Connections(), 1);
    return out;
}

// The three other ways give what the listing with tree and body gives.
void ExpectSameListing(const std::string& What, const TScriptedAnswer& Answer,
                       std::size_t AtLeast = 0) {
    SCOPED_TRACE(What);
    const TListed full = ListWith(Answer, true, true);
    ASSERT_GE(full.Records.size(), AtLeast);
    for (const auto& [tree, body] : {std::pair{false, true}, {false, false}, {true, false}}) {
        SCOPED_TRACE(std::string("tree ") + (tree ? "kept" : "dropped") + ", body " +
                     (body ? "kept" : "dropped"));
        const TListed other = ListWith(Answer, tree, body);
        EXPECT_EQ(other.Records, full.Records);
        EXPECT_EQ(other.Error, full.Error);
        EXPECT_EQ(other.Status, full.Status);
        EXPECT_EQ(other.TreeEmpty, tree ? full.TreeEmpty : true);
        // Only a 207's body is dropped; another one stays to be shown.
        EXPECT_EQ(other.Body, body || full.Status != 207 ? full.Body : "");
    }
}

TEST(LeanListing, EverySavedAnswerGivesTheSameRecords) {
    // Dates depend on the zone: one with an offset shows a wrong one.
    const TScopedTimeZone zone("Europe/Berlin");
    for (const char* server : {"apache", "lighttpd", "nginx", "rclone", "nodedav"})
        for (const char* file : {"listing.xml", "locked.xml"}) {
            const std::string body = SavedAnswer(std::string(server) + "/" + file);
            ExpectSameListing(std::string(server) + "/" + file,
                              Answer(Http("207 Multi-Status", body)), 5);
            // In small pieces, so that cuts fall inside every construct.
            ExpectSameListing(std::string(server) + "/" + file + " in pieces",
                              Answer(Http("207 Multi-Status", body)).Slowly(7, {}), 5);
        }
    for (const char* file : {"apache/chunked-listing.http", "apache/content-length-listing.http"})
        ExpectSameListing(file, Answer(SavedAnswer(file)), 5);
}

TEST(LeanListing, GeneratedListingsGiveTheSameRecords) {
    // Many read steps' worth, chunked as Apache sends it, and coded.
    const std::string apache = bench::ApacheListingBody(3000, "/dav/");
    ExpectSameListing("apache 3000", Answer(bench::ApacheChunkedAnswer(apache)), 3001);
    ExpectSameListing("apache 3000 in pieces",
                      Answer(bench::ApacheChunkedAnswer(apache)).Slowly(65537, {}), 3001);
    ExpectSameListing(
        "apache 3000 deflated",
        Answer(Http("207 Multi-Status", Deflate(apache), "Content-Encoding: deflate\r\n")), 3001);
    ExpectSameListing("tiny 50000",
                      Answer(bench::ApacheChunkedAnswer(bench::TinyListingBody(50000))), 50000);
}

TEST(LeanListing, AwkwardBodiesGiveTheSameRecords) {
    const std::string file = Response("/dav/f.txt", FileProps("5"));
    struct TCase {
        const char* What;
        std::string Body;
        std::string Status = "207 Multi-Status";
    };
    const std::vector<TCase> cases = {
        {"no prefix: no response is one", "<multistatus><response><href>/dav/</href></response>"
                                          "</multistatus>"},
        {"a response without href, one with two",
         MultiStatus("<D:response><D:propstat/></D:response><D:responsedescription>x"
                     "</D:responsedescription><D:response><D:href>/dav/a</D:href><D:href>/dav/b"
                     "</D:href></D:response>" +
                     file)},
        {"first propstat 404",
         MultiStatus(Response("/dav/x", FileProps("1"), "HTTP/1.1 404 NF") + file)},
        {"self-closed responses, one named like an href too",
         MultiStatus("<D:response/><D:response:href/>" + file + "<D:response:href/>")},
        {"text between responses", MultiStatus("text " + file + " more " + file + " end")},
        {"the body ends inside a response", MultiStatus(file + file).substr(0, 200)},
        {"end tags that name other elements",
         "<D:multistatus><D:response><D:href>/dav/a</x></y><D:response><D:href>/dav/b</z>"},
        {"multistatus inside another element",
         "<x:outer><D:multistatus>" + file + file + "</D:multistatus></x:outer>"},
        {"a second multistatus is not listed",
         MultiStatus(file) + "<D:multistatus>" + file + "</D:multistatus>"},
        // The search from the root spends its budget on siblings: the
        // multistatus after eight of them is never found, the one after
        // seven is.
        {"multistatus past the search's budget",
         "<a/><a/><a/><a/><a/><a/><a/><a/>" + MultiStatus(file)},
        {"multistatus just within the budget", "<a/><a/><a/><a/><a/><a/><a/>" + MultiStatus(file)},
        {"multistatus nested deep", "<a><b><c><d><e><f><g><h><i>" + MultiStatus(file)},
        {"a name holding multistatus", "<D:multistatusx>" + file + "</D:multistatusx>"},
        {"the conversion error in the third response",
         MultiStatus(file + file + Response("/dav/bad", FileProps("")) + file)},
        {"a valid multistatus with 200", MultiStatus(file), "200 OK"},
        {"an error body", "<html>Not here</html>", "404 Not Found"},
        {"no body", "", "207 Multi-Status"},
    };
    for (const TCase& c : cases)
        ExpectSameListing(c.What, Answer(Http(c.Status, c.Body)));
}

TEST(LeanListing, ConversionErrorComesAfterTheWholeAnswer) {
    // Raised once the exchange is over, as with the tree: the records before
    // the bad one and the bad one itself are listed, nothing after it, and
    // the connection goes on.
    const std::string body =
        MultiStatus(Response("/dav/", CollectionProps) + Response("/dav/bad", FileProps("x")) +
                    Response("/dav/f", FileProps("1")));
    const TListed lean = ListWith(Answer(Http("207 Multi-Status", body)), false, true);
    EXPECT_EQ(lean.Error, "'x' is not a valid integer value");
    ASSERT_EQ(lean.Records.size(), 2u);
    EXPECT_EQ(lean.Records[1].substr(0, 9), "/dav/bad|");
    EXPECT_EQ(lean.Body, body);
}

TEST(LeanListing, AFailedExchangeListsNothing) {
    // Cut inside the tenth response: the records read before the cut go,
    // as the tree's listing never makes them.
    std::string responses;
    for (int i = 0; i < 20; ++i)
        responses += Response("/dav/f" + std::to_string(i), FileProps("1"));
    const std::string answer = Http("207 Multi-Status", MultiStatus(responses));
    for (bool keepBody : {true, false}) {
        TScriptedServer server({Answer(answer).Cut(answer.size() / 2)});
        TWireClient c(server);
        c.Dav.SetKeepListingTree(false);
        c.Dav.SetKeepListingBody(keepBody);
        EXPECT_NE(ErrorOf([&] { c.Dav.Refresh(); }), "");
        EXPECT_EQ(c.Dav.Count(), 0);
        EXPECT_EQ(c.Dav.FReader.FRoot->FChildren.Count(), 0);
    }
}

TEST(LeanListing, TheListingsLimitsHoldAndTheListingNeedsLessOfThem) {
    // A text ahead of the responses leaves the storage of every response
    // across the end of one of the reader's blocks: reused each time, it
    // must not count again each time.
    std::string body = bench::ApacheListingBody(3000, "/dav/");
    const std::size_t first = body.find("<D:response");
    body.insert(first, std::string(65000, 'x'));
    const std::string answer = Http("207 Multi-Status", body);
    // One server and client per listing; the last stay for a look.
    std::unique_ptr<TScriptedServer> server;
    std::unique_ptr<TWireClient> client;
    TZynWebDav* dav = nullptr;
    auto list = [&](bool KeepTree, std::int64_t Limit) {
        server = std::make_unique<TScriptedServer>(std::vector<TScriptedAnswer>{Answer(answer)});
        client = std::make_unique<TWireClient>(*server);
        dav = &client->Dav;
        dav->SetKeepListingTree(KeepTree);
        dav->MaxListingTree = Limit;
        return ErrorOf([&] { dav->Refresh(); });
    };
    ASSERT_EQ(list(true, 0), "");
    const std::size_t tree = dav->FReader.TreeBytes();
    std::vector<std::string> records;
    for (int i = 0; i < dav->Count(); ++i)
        records.push_back(RecordText(*dav->GetResource(i)));
    ASSERT_EQ(records.size(), 3001u);

    // Room for about half the tree: enough for the records alone.
    const auto limit = static_cast<std::int64_t>(tree / 2);
    EXPECT_EQ(list(true, limit), "XML tree larger than " + std::to_string(limit) + " bytes");
    ASSERT_EQ(list(false, limit), "");
    std::vector<std::string> lean;
    for (int i = 0; i < dav->Count(); ++i)
        lean.push_back(RecordText(*dav->GetResource(i)));
    EXPECT_EQ(lean, records);

    // Too little for the records: refused as they are made, nothing left.
    EXPECT_EQ(list(false, 300000), "Listing larger than 300000 bytes in memory");
    EXPECT_EQ(dav->Count(), 0);
    EXPECT_EQ(dav->FReader.FRoot->FChildren.Count(), 0);
    EXPECT_EQ(dav->FResponseBody.Size(), 0);
    EXPECT_FALSE(dav->Client().Connected());

    // Names kept for the whole answer count too: responses without an href
    // make no record, each with an element name of its own.
    std::string names = "<D:multistatus xmlns:D=\"DAV:\">";
    for (int i = 0; i < 30000; ++i)
        names += "<D:response><D:name-of-its-own-" + std::to_string(i) + "/></D:response>";
    const std::string named = Http("207 Multi-Status", names + "</D:multistatus>");
    EXPECT_EQ(ListWith(Answer(named), false, true).Error, "");
    server = std::make_unique<TScriptedServer>(std::vector<TScriptedAnswer>{Answer(named)});
    client = std::make_unique<TWireClient>(*server);
    client->Dav.SetKeepListingTree(false);
    client->Dav.MaxListingTree = 1000000;
    EXPECT_EQ(ErrorOf([&] { client->Dav.Refresh(); }), "XML tree larger than 1000000 bytes");

    // Nesting is held to its limit inside a response too.
    std::string deep = "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/d</D:href>";
    for (int i = 0; i <= TZynWebDav::ListingMaxDepth; ++i)
        deep += "<x>";
    TScriptedServer deepServer({Answer(Http("207 Multi-Status", deep))});
    TWireClient c(deepServer);
    c.Dav.SetKeepListingTree(false);
    EXPECT_EQ(ErrorOf([&] { c.Dav.Refresh(); }),
              "XML nesting deeper than " + std::to_string(TZynWebDav::ListingMaxDepth) + " levels");
    EXPECT_EQ(c.Dav.Count(), 0);
}

} // namespace
} // namespace zyn
