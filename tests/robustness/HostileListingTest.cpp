// Listings whose bodies are shaped against the reader: constructs far longer
// than the pieces the body arrives in, and a name or text longer than a tree
// can hold. Each ends in the whole listing or a clear error, and the client
// lists again afterwards.
#include "RobustFixture.h"

#include "tests/support/ScriptedServer.h"
#include "webdav/ZynResManager.h"
#include "xml/XmlLimits.h"

#include <gtest/gtest.h>

#include <string>

namespace zyn::test {
namespace {

std::string Answer207(const std::string& Body) {
    return "HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(Body.size()) + "\r\n\r\n" + Body;
}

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
    TScriptedServer server({zyn::test::Answer(Answer207(Listing(name, 300000)))
                                .Slowly(1500, std::chrono::milliseconds(0))});
    Use(server);
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), "");
    ASSERT_EQ(Dav.Count(), 2);
    EXPECT_EQ(Dav.GetResource(1)->FName, name);
    EXPECT_EQ(Dav.GetResource(1)->FContentLength, 5);
}

TEST_F(HostileListing, ATextTooLongToHoldIsAClearErrorAndTheNextListingWorks) {
    xml::SetTextSizeLimit(1000);
    TScriptedServer server({zyn::test::Answer(Answer207(Listing("f" + std::string(1000, 'n'), 10))),
                            zyn::test::Answer(Answer207(Listing("g", 10)))});
    Use(server);
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), "XML name or text longer than 1000 bytes");
    EXPECT_EQ(Dav.Count(), 0);
    EXPECT_EQ(ErrorOf([&] { Dav.Refresh(); }), "");
    ASSERT_EQ(Dav.Count(), 2);
    EXPECT_EQ(Dav.GetResource(1)->FName, "g");
}

} // namespace
} // namespace zyn::test
