// Streaming the children of one element (SetChildSink) against the whole
// tree: the children handed over, one at a time, are those of the element
// that FindNode finds in the whole tree, each exactly as it stands there,
// whatever pieces the text comes in and whether the bytes read are kept;
// and the search for several names in one walk (FindNodes) against one
// FindNode per name.
#include "tests/support/TestKit.h"
#include "tests/xml/TreeDump.h"
#include "xml/ZynXML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyn {
namespace {

constexpr TFindOptions Search{foSubstring, foUpperCase};

std::vector<std::string> SavedBodies() {
    std::vector<std::string> bodies;
    for (const char* server : {"apache", "lighttpd", "nginx", "rclone", "nodedav"})
        for (const char* file : {"listing.xml", "locked.xml"})
            bodies.push_back(test::SavedAnswer(std::string(server) + "/" + file));
    return bodies;
}

// The dumps of the children of what FindNode finds in the whole tree, and
// the dump of the whole tree without them.
struct TStreamed {
    std::vector<std::string> Children;
    std::string Rest;
};

TStreamed FromWholeTree(const std::string& Text, const char* Parent, int Depth) {
    TZynXMLReader reader;
    reader.BeginAppended();
    reader.EndAppended(Text.data(), Text.size());
    TStreamed out;
    if (TZynXMLNode* p = reader.FRoot->FindNode(Parent, Search, Depth)) {
        for (const TZynXMLNode* c : p->FChildren)
            out.Children.push_back(xmltest::ExactTree(*c));
        // Dropped from the tree as the streaming drops them.
        p->FChildren.Clear();
    }
    out.Rest = xmltest::DumpTree(*reader.FRoot);
    return out;
}

// Read in pieces of Piece bytes, the bytes read dropped or kept.
TStreamed Streaming(const std::string& Text, const char* Parent, int Depth, std::size_t Piece,
                    bool Drop) {
    TZynXMLReader reader;
    TStreamed out;
    reader.SetChildSink(Parent, Depth, [&](const TZynXMLNode& Child) {
        out.Children.push_back(xmltest::ExactTree(Child));
    });
    reader.BeginAppended();
    std::string kept;
    for (std::size_t at = 0; at < Text.size(); at += Piece) {
        kept += Text.substr(at, Piece);
        reader.ReadAppended(kept.data(), kept.size());
        if (Drop)
            kept.erase(0, reader.DropAppended());
    }
    reader.EndAppended(kept.data(), kept.size());
    out.Rest = xmltest::DumpTree(*reader.FRoot);
    return out;
}

TEST(ChildStreaming, HandsOverTheChildrenOfWhatFindNodeFinds) {
    std::vector<std::string> texts = SavedBodies();
    const std::string file = "<D:response><D:href>/f</D:href><D:propstat><D:prop><D:getetag>e"
                             "</D:getetag></D:prop></D:propstat></D:response>";
    for (const std::string& extra : std::vector<std::string>{
             "<D:multistatus>" + file + "<D:response/>text" + file + "</D:multistatus>",
             "<D:multistatus>" + file + "<D:response><D:href>/cut", // ends inside
             "<a><D:multistatus>" + file + "</x></y><b/>" + file,   // end tags of other names
             "<a/><a/><a/><a/><a/><a/><a/><D:multistatus>" + file + "</D:multistatus>",
             "<a/><a/><a/><a/><a/><a/><a/><a/><D:multistatus>" + file + "</D:multistatus>",
             "<D:multistatus/>" + file,
             "<m:multistatus>" + file + "</m:multistatus><D:multistatus>" + file,
         })
        texts.push_back(extra);
    for (const std::string& text : texts)
        for (const int depth : {10, 3}) {
            const TStreamed whole = FromWholeTree(text, "multistatus", depth);
            for (const std::size_t piece : {std::size_t{1}, std::size_t{13}, text.size()})
                for (const bool drop : {false, true}) {
                    SCOPED_TRACE(text.substr(0, 60) + " depth " + std::to_string(depth) +
                                 " piece " + std::to_string(piece) + (drop ? " dropped" : ""));
                    const TStreamed streamed = Streaming(text, "multistatus", depth, piece, drop);
                    EXPECT_EQ(streamed.Children, whole.Children);
                    EXPECT_EQ(streamed.Rest, whole.Rest);
                }
        }
}

TEST(ChildStreaming, TheSinkStaysForLoadsAfterATreeIsTakenOver) {
    TZynXMLReader reader;
    int children = 0;
    reader.SetChildSink("LIST", 10, [&](const TZynXMLNode&) { ++children; });
    TMemoryStream first("<list><a/><b>x</b></list>");
    reader.LoadFromStream(first);
    EXPECT_EQ(children, 2);
    EXPECT_EQ(reader.TakeTree()->Root().FChildren.Count(), 1);
    TMemoryStream second("<list><c/></list>");
    reader.LoadFromStream(second);
    EXPECT_EQ(children, 3);
    reader.SetChildSink({}, 0, nullptr);
    TMemoryStream third("<list><c/></list>");
    reader.LoadFromStream(third);
    EXPECT_EQ(children, 3);
    EXPECT_EQ(reader.FRoot->FChildren.Items(0)->FChildren.Count(), 1);
}

TEST(ChildStreaming, FindNodesFindsWhatFindNodeFindsForEachText) {
    const std::string_view texts[] = {":STATUS", ":PROPSTAT", ":HREF", ":PROP", "RESPONSE"};
    for (const std::string& body : SavedBodies()) {
        TZynXMLReader reader;
        TMemoryStream stream(body);
        reader.LoadFromStream(stream);
        // From every node of the tree.
        std::vector<const TZynXMLNode*> nodes{reader.FRoot.get()};
        for (std::size_t i = 0; i < nodes.size(); ++i)
            for (const TZynXMLNode* c : nodes[i]->FChildren)
                nodes.push_back(c);
        for (const TZynXMLNode* node : nodes)
            for (const int depth : {0, 1, 2, 4, 8, 10}) {
                const TZynXMLNode* found[5];
                node->FindNodes(texts, 5, depth, found);
                for (int i = 0; i < 5; ++i)
                    ASSERT_EQ(found[i], node->FindNode(texts[i], Search, depth))
                        << texts[i] << " depth " << depth << " from " << node->Describe();
            }
    }
}

} // namespace
} // namespace zyn
