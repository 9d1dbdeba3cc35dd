// Inputs far larger than any stack: the steps run in a loop, and freeing,
// searching and walking the tree never nest a call per level either.
#include "tests/xml/ReaderStreams.h"
#include "tests/xml/TreeDump.h"
#include "xml/ZynXML.h"

#include <gtest/gtest.h>

#include <string>

namespace zyn {
namespace {

std::string Repeat(std::string_view Piece, std::size_t Bytes) {
    std::string out;
    out.reserve(Bytes + Piece.size());
    while (out.size() < Bytes)
        out += Piece;
    return out;
}

constexpr std::size_t TenMB = 10 * 1024 * 1024;

TEST(XmlLargeInput, TenMegabytesOfNestedStartTags) {
    const std::string body = Repeat("<level>", TenMB);
    const std::size_t tags = body.size() / 7;
    TZynXMLReader reader;
    TMemoryStream s(body);
    reader.LoadFromStream(s);
    const xmltest::TTreeSize size = xmltest::MeasureTree(*reader.FRoot);
    EXPECT_EQ(size.Nodes, tags);
    EXPECT_EQ(size.Depth, tags);
    // A search with an unlimited budget walks the whole chain to its end.
    EXPECT_EQ(reader.FRoot->FindNode("none", TFindOptions::FromBits(7), INT32_MAX), nullptr);
    TZynXMLNode* tip = reader.FRoot.get();
    while (tip->FChildren.Count() > 0)
        tip = tip->FChildren.Items(0);
    EXPECT_EQ(reader.FRoot->FindNode("LEVEL", TFindOptions::FromBits(2), INT32_MAX),
              reader.FRoot->FChildren.Items(0));
    EXPECT_EQ(tip->Describe(), "[level] Attributes () Value ()");
    // Loading again frees the chain; so does the reader's end.
    TMemoryStream small("<a/>");
    reader.LoadFromStream(small);
    EXPECT_EQ(xmltest::MeasureTree(*reader.FRoot).Nodes, 1u);
    reader.LoadFromStream(s);
}

TEST(XmlLargeInput, TenMegabytesOfSiblings) {
    const std::string body = "<r>" + Repeat("<item a=\"1\">v</item>\n", TenMB) + "</r>";
    const std::size_t items = (body.size() - 7) / 21;
    TZynXMLReader reader;
    TMemoryStream s(body);
    reader.LoadFromStream(s);
    ASSERT_EQ(reader.FRoot->FChildren.Count(), 1);
    const TZynXMLNode* r = reader.FRoot->FChildren.Items(0);
    ASSERT_EQ(static_cast<std::size_t>(r->FChildren.Count()), items);
    EXPECT_EQ(r->FChildren.Items(static_cast<int>(items) - 1)->Describe(),
              "[item] Attributes (a=1) Value (v)");
    EXPECT_EQ(s.Position(), static_cast<std::int64_t>(body.size()));
}

TEST(XmlLargeInput, AStandAloneDeepTreeIsFreedWithoutNesting) {
    auto* root = new TZynXMLNode;
    TZynXMLNode* tip = root;
    for (int i = 0; i < 1000000; ++i) {
        auto* c = new TZynXMLNode;
        tip->AddChild(c);
        tip = c;
    }
    delete root;
}

} // namespace
} // namespace zyn
