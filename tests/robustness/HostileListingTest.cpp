// Listings whose bodies are shaped against the reader: constructs far longer
// than the pieces the body arrives in, and a name or text longer than a tree
// can hold. Each ends in the whole listing or a clear error, and the client
// lists again afterwards.
#include "RobustFixture.h"

#include "platform/Streams.h"
#include "platform/TcpClient.h"
#include "tests/support/CannedAnswers.h"
#include "tests/support/ScriptedServer.h"
#include "webdav/ZynResManager.h"
#include "xml/XmlLimits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyn::test {
namespace {

const std::string TextXml = "Content-Type: text/xml\r\n";

// A collection and one file named FileName, with a long attribute value, a
// long comment and a long CDATA section of Long bytes each around them.
std::string Listing(const std::string& FileName, std::size_t Long) {
    const std::string status = "<D:status>HTTP/1.1 200 OK</D:status>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\" x=\"" +
           std::string(Long, 'v') + "\">\n<!--" + std::string(Long, 'c') +
           "-->\n<D:response><D:href>/dav/</D:href><D:propstat><D:prop><D:resourcetype>"
           "<D:collection/></D:resourcetype></D:prop>" +
           status + "</D:propstat></D:response>\n<D:response><D:href>/dav/" + FileName +
           "</D:href><D:propstat><D:prop><![CDATA[" + std::string(Long, 'd') +
           "]]><D:getcontentlength>5</D:getcontentlength></D:prop>" + status +
           "</D:propstat></D:response>\n</D:multistatus>\n";
}

class HostileListing : public ::testing::Test {
protected:
    void TearDown() override { xml::SetTextSizeLimit(xml::MaxTextSize); }
    void Use(const TScriptedServer& Server) {
        Dav.SetHost("127.0.0.1");
        Dav.SetPort(Server.Port());
        Dav.SetPath("/dav/");
    }
    TZynWebDav Dav;
};

TEST_F(HostileListing, LongConstructsArrivingInSmallPiecesGiveTheWholeListing) {
    // Each construct spans many of the reads the listing makes while the
    // body arrives.
    const std::string name = "f" + std::string(300000, 'n');
    TScriptedServer server(
        {zyn::test::Answer(Http("207 Multi-Status", Listing(name, 300000), TextXml))
             .Slowly(1500, std::chrono::milliseconds(0))});
    Use(server);
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), "");
    ASSERT_EQ(Dav.Count(), 2);
    EXPECT_EQ(Dav.GetResource(1)->FName, name);
    EXPECT_EQ(Dav.GetResource(1)->FContentLength, 5);
}

TEST_F(HostileListing, ATextTooLongToHoldIsAClearErrorAndTheNextListingWorks) {
    xml::SetTextSizeLimit(1000);
    TScriptedServer server(
        {zyn::test::Answer(
             Http("207 Multi-Status", Listing("f" + std::string(1000, 'n'), 10), TextXml)),
         zyn::test::Answer(Http("207 Multi-Status", Listing("g", 10), TextXml))});
    Use(server);
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), "XML name or text longer than 1000 bytes");
    EXPECT_EQ(Dav.Count(), 0);
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), "");
    ASSERT_EQ(Dav.Count(), 2);
    EXPECT_EQ(Dav.GetResource(1)->FName, "g");
}

// A listing whose first response holds Levels elements, one inside the
// other, counted from the multistatus element on.
std::string Nested(int Levels) {
    std::string body = "<?xml version=\"1.0\"?>\n<D:multistatus xmlns:D=\"DAV:\">"
                       "<D:response><D:href>/dav/</D:href>";
    for (int i = 2; i < Levels; ++i)
        body += "<x>";
    return body + "</D:response></D:multistatus>\n";
}

// Many files, each a record of its own.
std::string ManyFiles(int Count) {
    std::string body = "<?xml version=\"1.0\"?>\n<D:multistatus xmlns:D=\"DAV:\">";
    for (int i = 0; i < Count; ++i)
        body += "<D:response><D:href>/dav/file-" + std::to_string(i) +
                ".txt</D:href><D:propstat><D:prop><D:getcontentlength>" + std::to_string(i) +
                "</D:getcontentlength></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
                "</D:propstat></D:response>";
    return body + "</D:multistatus>\n";
}

// Whatever a refused listing held is gone and the connection with it; the
// client lists again.
void ExpectNothingLeft(TZynWebDav& Dav) {
    EXPECT_EQ(Dav.Count(), 0);
    EXPECT_EQ(Dav.FReader.FRoot->FChildren.Count(), 0);
    EXPECT_EQ(Dav.FResponseBody.Size(), 0);
    EXPECT_FALSE(Dav.Client().Connected());
}

TEST_F(HostileListing, NestingIsLimitedDuringAListingOnly) {
    const int limit = TZynWebDav::ListingMaxDepth;
    TScriptedServer server(
        {zyn::test::Answer(Http("207 Multi-Status", Nested(limit), TextXml)),
         zyn::test::Answer(Http("207 Multi-Status", Nested(limit + 1), TextXml)),
         zyn::test::Answer(Http("207 Multi-Status", Nested(1000000), TextXml)),
         zyn::test::Answer(Http("207 Multi-Status", Listing("g", 10), TextXml))});
    Use(server);
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), "");
    EXPECT_EQ(Dav.Count(), 1);
    const std::string deeper = "XML nesting deeper than " + std::to_string(limit) + " levels";
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), deeper);
    ExpectNothingLeft(Dav);
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), deeper);
    ExpectNothingLeft(Dav);
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), "");
    EXPECT_EQ(Dav.Count(), 2);
    EXPECT_EQ(server.Connections(), 3);
    // Outside a listing the reader keeps its own default: no limit.
    EXPECT_EQ(Dav.FReader.FMaxDepth, 0);
    TMemoryStream deep;
    deep.Write(Nested(limit * 3));
    deep.SetPosition(0);
    EXPECT_EQ(ErrorOf([&] { Dav.FReader.LoadFromStream(deep); }), "");
}

TEST_F(HostileListing, TreeAndRecordsAreHeldToMaxListingTree) {
    const std::string body = ManyFiles(20000);
    std::vector<TScriptedAnswer> script;
    for (int i = 0; i < 5; ++i)
        script.push_back(zyn::test::Answer(Http("207 Multi-Status", body, TextXml)));
    TScriptedServer server(script);
    Use(server);
    // What the listing takes without a limit.
    Dav.MaxListingTree = 0;
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), "");
    ASSERT_EQ(Dav.Count(), 20000);
    const std::size_t tree = Dav.FReader.TreeBytes();
    ASSERT_GT(tree, body.size());

    // A limit the tree alone passes: refused while the answer is read.
    Dav.MaxListingTree = static_cast<std::int64_t>(tree / 2);
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }),
              "XML tree larger than " + std::to_string(tree / 2) + " bytes");
    ExpectNothingLeft(Dav);
    // A limit the tree fits in and its records do not: refused while the
    // records are made.
    Dav.MaxListingTree = static_cast<std::int64_t>(tree + 1);
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }),
              "Listing larger than " + std::to_string(tree + 1) + " bytes in memory");
    ExpectNothingLeft(Dav);
    // The default takes an ordinary listing, and so does no limit.
    Dav.MaxListingTree = TZynWebDav::DefaultMaxListingTree;
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), "");
    EXPECT_EQ(Dav.Count(), 20000);
    Dav.MaxListingTree = 0;
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), "");
    EXPECT_EQ(Dav.Count(), 20000);
    EXPECT_EQ(Dav.FReader.FMaxTreeBytes, 0);
}

} // namespace
} // namespace zyn::test
