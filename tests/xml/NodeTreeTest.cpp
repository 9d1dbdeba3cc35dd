// The node tree: texts, owning child lists, names, the budgeted search and
// the one-line description.
#include "tests/xml/TreeDump.h"
#include "xml/ZynXML.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zyn {
namespace {

TEST(XmlText, CopiesOwnTheirBytesAndDataEndsWithNul) {
    TXmlText a;
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.data()[0], '\0');
    a.assign("D:href");
    TXmlText b = a;
    a.assign("other");
    EXPECT_EQ(b, "D:href");
    EXPECT_EQ(b.str(), "D:href");
    EXPECT_EQ(b.data()[b.size()], '\0');
    b = b; // self-assignment keeps the text
    EXPECT_EQ(std::string_view(b), "D:href");
    b.clear();
    EXPECT_TRUE(b.empty());
    std::string withNul("a\0b", 3);
    a.assign(withNul);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a.view(), withNul);
}

// Records the order in which nodes are freed.
struct TTracedNode : TZynXMLNode {
    TTracedNode(std::string Tag, std::vector<std::string>& Log) : FTag(std::move(Tag)), FLog(Log) {}
    ~TTracedNode() override { FLog.push_back(FTag); }
    std::string FTag;
    std::vector<std::string>& FLog;
};

TEST(XmlNodes, AddCountItemsAndIndexErrors) {
    TZynXMLNodes list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_THROW(list.Items(0), std::out_of_range);
    std::vector<TZynXMLNode*> added;
    for (int i = 0; i < 40; ++i) {
        added.push_back(new TZynXMLNode);
        EXPECT_EQ(list.Add(added.back()), i);
    }
    EXPECT_EQ(list.Count(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(list.Items(i), added[static_cast<std::size_t>(i)]);
    EXPECT_THROW(list.Items(-1), std::out_of_range);
    EXPECT_THROW(list.Items(40), std::out_of_range);
    int seen = 0;
    for (TZynXMLNode* n : list)
        EXPECT_EQ(n, added[static_cast<std::size_t>(seen++)]);
    EXPECT_EQ(seen, 40);
}

TEST(XmlNodes, ClearFreesChildrenBeforeParentsAndLastSiblingFirst) {
    std::vector<std::string> log;
    {
        TZynXMLNodes list;
        auto* a = new TTracedNode("a", log);
        auto* b = new TTracedNode("b", log);
        a->AddChild(new TTracedNode("a0", log));
        a->AddChild(new TTracedNode("a1", log));
        list.Add(a);
        list.Add(b);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(log, (std::vector<std::string>{"b", "a1", "a0", "a"}));
        list.Add(new TTracedNode("c", log)); // usable after Clear; freed with the list
    }
    EXPECT_EQ(log.back(), "c");
}

TEST(XmlNode, AddChildClearAndSetName) {
    TZynXMLNode parent;
    auto* child = new TZynXMLNode;
    parent.AddChild(child);
    EXPECT_EQ(child->FParent, &parent);
    EXPECT_EQ(parent.FChildren.Items(0), child);

    parent.SetName("lp1:getEtag\xC3\xA9");
    EXPECT_EQ(parent.FName, "lp1:getEtag\xC3\xA9");
    EXPECT_EQ(parent.FUpperName, "LP1:GETETAG\xC3\xA9"); // bytes from 128 up unchanged
    parent.FUpperName.assign("changed");
    parent.SetName("lp1:getEtag\xC3\xA9"); // the same name: nothing happens
    EXPECT_EQ(parent.FUpperName, "changed");

    TZynXMLNode grand;
    parent.FParent = &grand;
    parent.FAttributes.assign("a=1");
    parent.FValue.assign("v");
    parent.FSelfClosed = true;
    parent.Clear();
    EXPECT_EQ(parent.FChildren.Count(), 0);
    EXPECT_TRUE(parent.FName.empty());
    EXPECT_TRUE(parent.FUpperName.empty());
    EXPECT_EQ(parent.FParent, nullptr);
    // Attributes, value and flag stay as they were.
    EXPECT_EQ(parent.FAttributes, "a=1");
    EXPECT_EQ(parent.FValue, "v");
    EXPECT_TRUE(parent.FSelfClosed);
}

TEST(XmlNode, NameContainsComparesWithTheUpperCaseName) {
    struct TCase {
        const char* Name;
        const char* Text;
        bool Expected;
    } cases[] = {
        {"D:response", ":RESPONSE", true},
        {"d:Response", ":RESPONSE", true},
        {"ns1:RESPONSE", ":RESPONSE", true},
        {"response", ":RESPONSE", false},   // no prefix
        {"D:response", ":response", false}, // the text is not upper-cased
        {"D:propstat", ":PROP", true},
        {"D:response", "", false},
        {"", "", false},
    };
    for (const TCase& c : cases) {
        TZynXMLNode n;
        n.SetName(c.Name);
        EXPECT_EQ(n.NameContains(c.Text), c.Expected) << c.Name << " / " << c.Text;
    }
}

// A start node "[]" with Fan children "[i]", each with Fan children "[i.j]"
// and so on down Levels levels; no name is a part of another.
std::unique_ptr<TZynXMLNode> FanTree(int Fan, int Levels) {
    auto root = std::make_unique<TZynXMLNode>();
    root->SetName("[]");
    std::vector<std::pair<TZynXMLNode*, std::string>> level{{root.get(), ""}};
    for (int l = 0; l < Levels; ++l) {
        std::vector<std::pair<TZynXMLNode*, std::string>> next;
        for (auto& [node, path] : level)
            for (int i = 0; i < Fan; ++i) {
                auto* c = new TZynXMLNode;
                std::string p = path.empty() ? std::to_string(i) : path + "." + std::to_string(i);
                c->SetName("[" + p + "]");
                node->AddChild(c);
                next.emplace_back(c, p);
            }
        level = std::move(next);
    }
    return root;
}

// The names of the nodes that a search from Start reaches: those that a
// search for their own name returns.
std::set<std::string> Reached(TZynXMLNode& Start, TFindOptions Options, int Depth) {
    std::set<std::string> out;
    std::vector<TZynXMLNode*> all{&Start};
    for (std::size_t i = 0; i < all.size(); ++i)
        for (TZynXMLNode* c : all[i]->FChildren)
            all.push_back(c);
    for (TZynXMLNode* n : all)
        if (Start.FindNode(n->FName.view(), Options, Depth) == n)
            out.insert(n->FName.str());
    return out;
}

TEST(XmlFindNode, TheBudgetTable) {
    auto tree = FanTree(10, 3);
    const TFindOptions o3{foSubstring, foUpperCase};
    const TFindOptions o7 = TFindOptions::FromBits(7);
    ASSERT_EQ(o3.Bits(), 3);
    using S = std::set<std::string>;
    struct TRow {
        TFindOptions Options;
        int Depth;
        S Expected;
    } rows[] = {
        {o3, 0, {}},
        {o7, 0, {}},
        {o3, -5, {}},
        {o7, 1, {}},
        {o3, 1, {"[]"}},
        {o3, 2, {"[]", "[0]"}},
        {o7, 2, {"[0]"}},
        {o7, 3, {"[0]", "[1]", "[0.0]"}},
        {o7, 4, {"[0]", "[1]", "[2]", "[0.0]", "[0.1]", "[1.0]", "[0.0.0]"}},
    };
    for (const TRow& r : rows)
        EXPECT_EQ(Reached(*tree, r.Options, r.Depth), r.Expected)
            << "options " << int(r.Options.Bits()) << " depth " << r.Depth;

    // Options 3 with depth 8 and 10: every node whose path costs at most 7
    // (9), a step to child i costing i + 1.
    S reached8 = Reached(*tree, o3, 8);
    for (const char* in : {"[]", "[6]", "[0.5]", "[1.4]", "[2.3]", "[0.0.4]", "[3.0.1]", "[3.1.0]"})
        EXPECT_TRUE(reached8.count(in)) << in;
    for (const char* out : {"[7]", "[0.6]", "[1.5]", "[2.4]", "[0.0.5]", "[3.0.2]"})
        EXPECT_FALSE(reached8.count(out)) << out;
    EXPECT_EQ(reached8.size(), 1u + 7 + 21 + 35); // C(7,1) + C(7,2) + C(7,3) below the start
    S reached10 = Reached(*tree, o3, 10);
    EXPECT_TRUE(reached10.count("[8]"));
    EXPECT_FALSE(reached10.count("[9]"));
    EXPECT_TRUE(reached10.count("[0.7]"));
    EXPECT_FALSE(reached10.count("[0.8]"));
}

TEST(XmlFindNode, EdgeCases) {
    auto tree = FanTree(5, 1);
    // Depth 0 finds nothing, not even a matching start node.
    EXPECT_EQ(tree->FindNode("[]", TFindOptions::FromBits(3), 0), nullptr);
    // Only child 2 matches: depth 3 gives it 0, depth 4 gives it 1.
    EXPECT_EQ(tree->FindNode("[2]", TFindOptions::FromBits(7), 3), nullptr);
    EXPECT_EQ(tree->FindNode("[2]", TFindOptions::FromBits(7), 4), tree->FChildren.Items(2));
    // Options 3, depth 2: child 1 is never tested.
    EXPECT_EQ(tree->FindNode("[1]", TFindOptions::FromBits(3), 2), nullptr);

    // Letter case and substrings.
    TZynXMLNode n;
    n.SetName("D:Multistatus");
    struct TCase {
        const char* Text;
        std::uint8_t Options;
        bool Found;
    } cases[] = {
        {"MULTISTATUS", 3, true},
        {"multistatus", 3, true},
        {"MULTISTATUS", 1, false},
        {"Multistatus", 1, true},
        {"D:Multistatus", 0, true},
        {"Multistatus", 0, false},
        {"d:multistatus", 2, true},
        {"", 3, false},
        {"", 2, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(n.FindNode(c.Text, TFindOptions::FromBits(c.Options), 1) == &n, c.Found)
            << c.Text << " options " << int(c.Options);

    // Without foSubstring an empty text equals an empty name, as the root's.
    TZynXMLNode root;
    EXPECT_EQ(root.FindNode("", TFindOptions::FromBits(2), 1), &root);

    // Pre-order: the grandchild under child 0 is tested before child 1.
    TZynXMLNode top;
    auto* c0 = new TZynXMLNode;
    auto* c1 = new TZynXMLNode;
    auto* g = new TZynXMLNode;
    c0->SetName("D:prop");
    g->SetName("D:href");
    c1->SetName("D:href");
    c0->AddChild(g);
    top.AddChild(c0);
    top.AddChild(c1);
    EXPECT_EQ(top.FindNode(":HREF", TFindOptions::FromBits(7), 10), g);
    const TZynXMLNode& constTop = top;
    EXPECT_EQ(constTop.FindNode(":HREF", TFindOptions::FromBits(7), 10), g);
    // The test takes FName, not FUpperName.
    g->FUpperName.assign("NOTHING");
    EXPECT_EQ(top.FindNode(":HREF", TFindOptions::FromBits(7), 10), g);
}

TEST(XmlFindNode, DeepChainWithALargeBudgetNeedsNoDeepStack) {
    TZynXMLNode root;
    TZynXMLNode* tip = &root;
    constexpr int Levels = 200000;
    for (int i = 0; i < Levels; ++i) {
        auto* c = new TZynXMLNode;
        c->SetName(i + 1 == Levels ? "bottom" : "x");
        tip->AddChild(c);
        tip = c;
    }
    EXPECT_EQ(root.FindNode("BOTTOM", TFindOptions::FromBits(7), Levels + 1), tip);
    EXPECT_EQ(root.FindNode("BOTTOM", TFindOptions::FromBits(7), Levels), nullptr);
    EXPECT_EQ(root.FindNode("NONE", TFindOptions::FromBits(3), INT32_MAX), nullptr);
    // Freeing the chain does not nest either (the destructor of root).
}

TEST(XmlNode, DescribeTable) {
    struct TCase {
        const char* Name;
        const char* Attributes;
        const char* Value;
        const char* Expected;
    } cases[] = {
        {"", "", "", "[] Attributes () Value ()"},
        {"x", "", "", "[x] Attributes () Value ()"},
        {"D:href", "", "/dav/a b.txt", "[D:href] Attributes () Value (/dav/a b.txt)"},
        {"?xml", "version=1.0\rencoding=utf-8", "",
         "[?xml] Attributes (version=1.0\rencoding=utf-8) Value ()"},
    };
    for (const TCase& c : cases) {
        TZynXMLNode n;
        n.SetName(c.Name);
        n.FAttributes.assign(c.Attributes);
        n.FValue.assign(c.Value);
        EXPECT_EQ(n.Describe(), c.Expected);
    }
}

} // namespace
} // namespace zyn
