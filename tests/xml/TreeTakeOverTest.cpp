// Taking a reader's tree over: the taken tree is the one read, nodes, texts
// and parent links alike, and it stays whole through the reader's later
// loads and after the reader is gone; the reader goes on reading as before.
#include "tests/xml/TreeDump.h"
#include "xml/ZynXML.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zyn {
namespace {

using xmltest::ExactTree;

struct TCase {
    const char* What;
    const char* Body;
};

const TCase Cases[] = {
    {"a listing", "<?xml version=\"1.0\"?>\n<D:multistatus xmlns:D=\"DAV:\"><D:response>"
                  "<D:href>/dav/a&amp;b</D:href><D:propstat><D:prop><D:getetag>\"e1\""
                  "</D:getetag></D:prop></D:propstat></D:response></D:multistatus>\n"},
    {"text of the root before and after the document element", "lead <a>x</a> tail"},
    {"elements left open at the end", "<a><b c=\"1\"><d>text"},
    {"an empty body", ""},
};

void Load(TZynXMLReader& Reader, const std::string& Body) {
    TMemoryStream s(Body);
    Reader.LoadFromStream(s);
}

// The way a listing reads: the body in pieces as it arrives.
void LoadAppended(TZynXMLReader& Reader, const std::string& Body) {
    Reader.BeginAppended();
    for (std::size_t n = 0; n < Body.size(); n += 7)
        Reader.ReadAppended(Body.data(), n);
    Reader.EndAppended(Body.data(), Body.size());
}

TEST(TreeTakeOver, TheTakenTreeIsTheOneReadAndOutlivesLaterLoadsAndTheReader) {
    for (const bool appended : {false, true}) {
        for (const TCase& c : Cases) {
            SCOPED_TRACE(std::string(c.What) + (appended ? ", read in pieces" : ""));
            auto reader = std::make_unique<TZynXMLReader>();
            if (appended)
                LoadAppended(*reader, c.Body);
            else
                Load(*reader, c.Body);
            const std::string read = ExactTree(*reader->FRoot);
            const std::string rootValue = reader->FRoot->FValue.str();

            std::unique_ptr<TZynXMLTree> tree = reader->TakeTree();
            EXPECT_EQ(ExactTree(tree->Root()), read);
            EXPECT_EQ(tree->Root().FParent, nullptr);
            // The reader keeps its root, without children, and its text.
            EXPECT_EQ(reader->FRoot->FChildren.Count(), 0);
            EXPECT_EQ(reader->FRoot->FValue.view(), rootValue);

            // The next load builds a tree of its own beside the taken one.
            Load(*reader, "<other><x/></other>");
            EXPECT_EQ(reader->FRoot->FChildren.Count(), 1);
            EXPECT_EQ(ExactTree(tree->Root()), read);
            reader.reset();
            EXPECT_EQ(ExactTree(tree->Root()), read);
        }
    }
}

TEST(TreeTakeOver, ReaderReadsOnAfterTakingAndATreeChangedAfterTakingIsFreedWhole) {
    TZynXMLReader reader;
    Load(reader, "<a><b>1</b><c/></a>");
    std::unique_ptr<TZynXMLTree> first = reader.TakeTree();
    // Taking again, with nothing read since, gives an empty tree.
    EXPECT_EQ(reader.TakeTree()->Root().FChildren.Count(), 0);

    Load(reader, "<a><b>1</b><c/></a>");
    EXPECT_EQ(ExactTree(*reader.FRoot), ExactTree(first->Root()));
    std::unique_ptr<TZynXMLTree> second = reader.TakeTree();

    // Nodes of a taken tree may be changed: texts and children of their own
    // are freed with the tree (the sanitizer build sees any leak or double free).
    TZynXMLNode* b = second->Root().FChildren.Items(0)->FChildren.Items(0);
    b->SetName("renamed");
    b->FValue.assign("a value of its own");
    b->AddChild(new TZynXMLNode);
    EXPECT_EQ(b->FChildren.Count(), 1);
    first.reset();
    Load(reader, "<z/>");
    second.reset();
    EXPECT_EQ(reader.FRoot->FChildren.Items(0)->FName.view(), "z");
}

} // namespace
} // namespace zyn
