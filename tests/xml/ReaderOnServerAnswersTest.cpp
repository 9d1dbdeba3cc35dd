// The tree of real 207 answers saved from the servers of the tests.
#include "tests/support/TestKit.h"
#include "tests/xml/ReaderStreams.h"
#include "tests/xml/TreeDump.h"
#include "xml/ZynXML.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace zyn {
namespace {

using test::SavedAnswer;

// Reads saved 207 bodies with TZynXMLReader and checks the trees against the raw text. Occurrences
// counts response start tags in the bytes, so the expected number does not come from the reader
// under test. CheckListing takes that number, checks the common shape of a listing and hands back
// the hrefs, which the tests search for certain paths. Two tests look further into Apache's
// bodies; the last runs the bodies of five servers and compares a load from memory with one in
// small pieces.
std::size_t Occurrences(const std::string& Text, const std::string& Part) {
    std::size_t n = 0;
    for (std::size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1))
        ++n;
    return n;
}

// With these two options the start node is tested as well, and letter case is ignored. A budget of
// 10 reaches nodes whose path costs at most 9, a step to child i costing i + 1.
constexpr TFindOptions Search{foSubstring, foUpperCase};

// Every response has the href first and then a propstat with prop and
// status; returns the responses' hrefs.
std::vector<std::string> CheckListing(const TZynXMLNode& Root, std::size_t Responses) {
    std::vector<std::string> hrefs;
    EXPECT_EQ(Root.FChildren.Count(), 2);
    EXPECT_EQ(Root.FChildren.Items(0)->FName, "?xml");
    // The multistatus is child 1 of the root, so reaching it costs 2 of the budget of 10.
    const TZynXMLNode* ms = Root.FindNode("MULTISTATUS", Search, 10);
    if (!ms)
        return hrefs;
    EXPECT_EQ(ms, Root.FChildren.Items(1));
    EXPECT_EQ(static_cast<std::size_t>(ms->FChildren.Count()), Responses);
    for (const TZynXMLNode* r : ms->FChildren) {
        EXPECT_TRUE(r->NameContains(":RESPONSE")) << r->Describe();
        // The search is in document order, so an href deeper in the response, such as one in a
        // lock token, is not met before the response's own first child. The parent check below
        // confirms it.
        const TZynXMLNode* href = r->FindNode(":HREF", Search, 10);
        EXPECT_NE(href, nullptr);
        // A response without an href adds nothing to the result, so the list may be shorter than
        // Responses.
        if (!href)
            continue;
        EXPECT_EQ(href->FParent, r);
        hrefs.push_back(href->FValue.str());
        const TZynXMLNode* propstat = r->FindNode(":PROPSTAT", Search, 10);
        EXPECT_NE(propstat, nullptr);
        if (!propstat)
            continue;
        EXPECT_NE(propstat->FindNode(":STATUS", Search, 10), nullptr);
        // Options 7 leave the start node untested. With Search the propstat would find itself,
        // since ":PROPSTAT" contains ":PROP".
        EXPECT_NE(propstat->FindNode(":PROP", TFindOptions::FromBits(7), 10), nullptr);
    }
    return hrefs;
}

TEST(XmlServerAnswers, ApacheListing) {
    const std::string body = SavedAnswer("apache/listing.xml");
    ASSERT_FALSE(body.empty());
    TZynXMLReader reader;
    TMemoryStream s(body);
    reader.LoadFromStream(s);
    std::vector<std::string> hrefs = CheckListing(*reader.FRoot, Occurrences(body, "<D:response"));
    // The path holds a plain "&", which XML text has to write as a reference, so finding it shows
    // that values are decoded.
    EXPECT_NE(std::find(hrefs.begin(), hrefs.end(), "/dav/x&y.txt"), hrefs.end());
    EXPECT_NE(std::find(hrefs.begin(), hrefs.end(), "/dav/"), hrefs.end());
    const TZynXMLNode* response = reader.FRoot->FindNode(":RESPONSE", Search, 10);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->FAttributes, "xmlns:lp2=http://apache.org/dav/props/\rxmlns:lp1=DAV:");
    // ":PROP" would find the propstat first: its name holds the text.
    EXPECT_EQ(response->FindNode(":PROP", TFindOptions::FromBits(7), 10)->FName, "D:propstat");
    // Options 6 are 7 without foSubstring: the whole name must be equal, letter case aside, so
    // "D:propstat" no longer matches.
    const TZynXMLNode* prop = response->FindNode("D:PROP", TFindOptions::FromBits(6), 10);
    ASSERT_NE(prop, nullptr);
    ASSERT_EQ(prop->FChildren.Count(), 7);
    // The prop of a collection: resourcetype with its collection, dates, etag,
    // supportedlock with two lockentries, lockdiscovery, content type.
    std::string names;
    // A slash after a name marks a self-closed element, so the string checks order and form
    // together.
    for (const TZynXMLNode* p : prop->FChildren)
        names += p->FName.str() + (p->FSelfClosed ? "/ " : " ");
    EXPECT_EQ(names, "lp1:resourcetype lp1:creationdate lp1:getlastmodified lp1:getetag "
                     "D:supportedlock D:lockdiscovery/ D:getcontenttype ");
    EXPECT_EQ(prop->FChildren.Items(6)->FValue, "httpd/unix-directory");
    const TZynXMLNode* supported = prop->FindNode(":SUPPORTEDLOCK", Search, 10);
    ASSERT_NE(supported, nullptr);
    EXPECT_EQ(xmltest::DumpTree(*supported), "D:supportedlock\n"
                                             "  D:lockentry\n"
                                             "    D:lockscope\n"
                                             "      D:exclusive/\n"
                                             "    D:locktype\n"
                                             "      D:write/\n"
                                             "  D:lockentry\n"
                                             "    D:lockscope\n"
                                             "      D:shared/\n"
                                             "    D:locktype\n"
                                             "      D:write/\n");
    // The load used the whole body; an extra end tag would have stopped it earlier.
    EXPECT_EQ(s.Position(), static_cast<std::int64_t>(body.size()));
}

TEST(XmlServerAnswers, ApacheLockedResource) {
    const std::string body = SavedAnswer("apache/locked.xml");
    ASSERT_FALSE(body.empty());
    TZynXMLReader reader;
    TMemoryStream s(body);
    reader.LoadFromStream(s);
    CheckListing(*reader.FRoot, Occurrences(body, "<D:response"));
    // A lock lies too deep for a budget of 10. If lockdiscovery is child 5 of the prop, as in the
    // listing above, the path costs 2 + 1 + 2 + 1 + 6 + 1 = 13 and needs at least 14.
    const TZynXMLNode* active = reader.FRoot->FindNode(":ACTIVELOCK", Search, 30);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->FParent->FName, "D:lockdiscovery");
    // Four steps up: lockdiscovery, prop, propstat, response.
    const TZynXMLNode* response = active->FParent->FParent->FParent->FParent;
    EXPECT_EQ(response->FindNode(":HREF", Search, 10)->FValue, "/dav/a%20b.txt");
    const TZynXMLNode* owner = active->FindNode(":OWNER", Search, 10);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->Describe(), "[ns0:owner] Attributes (xmlns:ns0=DAV:) Value (My Lock)");
    const TZynXMLNode* token = active->FindNode(":LOCKTOKEN", Search, 10);
    ASSERT_NE(token, nullptr);
    // The search starts at the token and not at the lock, so an href elsewhere in the lock cannot
    // be taken for it.
    const TZynXMLNode* tokenHref = token->FindNode(":HREF", Search, 10);
    ASSERT_NE(tokenHref, nullptr);
    // The 16 characters are the scheme with its colon; the rest of the token is not compared.
    EXPECT_EQ(tokenHref->FValue.view().substr(0, 16), "opaquelocktoken:");
    EXPECT_EQ(active->FindNode(":DEPTH", Search, 10)->FValue, "infinity");
}

// Every saved body of every server: the same tree whether read from memory
// or in small pieces, and one response per response element written.
TEST(XmlServerAnswers, EveryServersListings) {
    for (const char* server : {"apache", "lighttpd", "nginx", "rclone", "nodedav"})
        for (const char* file : {"listing.xml", "locked.xml"}) {
            const std::string name = std::string(server) + "/" + file;
            const std::string body = SavedAnswer(name);
            ASSERT_FALSE(body.empty()) << name;
            TZynXMLReader reader;
            TMemoryStream s(body);
            reader.LoadFromStream(s);
            std::vector<std::string> hrefs =
                CheckListing(*reader.FRoot, Occurrences(body, "<D:response"));
            bool amp = false;
            for (const std::string& h : hrefs) {
                EXPECT_EQ(h.find("&amp;"), std::string::npos) << name << " " << h;
                // Servers may write the "&" of the name as it is or percent-encoded; one such href
                // in the listing is enough.
                amp |= h.find('&') != std::string::npos || h.find("%26") != std::string::npos;
            }
            EXPECT_TRUE(amp) << name << ": the file x&y.txt is listed";
            // Seven bytes are fewer than "<D:response" has, so tags are split between reads.
            xmltest::TChunkStream pieces(body, 7);
            TZynXMLReader again;
            again.LoadFromStream(pieces);
            EXPECT_EQ(xmltest::ExactTree(*again.FRoot), xmltest::ExactTree(*reader.FRoot)) << name;
        }
}

} // namespace
} // namespace zyn
