// The stream reader: where text lands, the constructs, malformed and
// truncated input, stream positions, and agreement with a byte-at-a-time
// model of the scanner on any input.
#include "tests/xml/ReaderStreams.h"
#include "tests/xml/ReferenceReader.h"
#include "tests/xml/TreeDump.h"
#include "xml/ZynXML.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zyn {
namespace {

using xmltest::DumpTree;
using xmltest::ExactTree;

// Feeds texts to TZynXMLReader and compares the resulting trees, mostly as dumped strings. The two
// Load helpers serve the short checks, one with a reader the caller keeps, one with a fresh
// reader. The table Cases states the scanner's rules and is used again for repeated loads and for
// reads in pieces; several tests also take its first entry as their sample document, so that entry
// has to stay first. Other tests cover who frees added nodes, where the stream stands after a
// load, and agreement with ReferenceLoad on random input.
std::string Load(TZynXMLReader& Reader, std::string_view Body) {
    TMemoryStream s(Body);
    Reader.LoadFromStream(s);
    return DumpTree(*Reader.FRoot);
}

// The dump is a string of its own, so it outlives the reader that is freed on return.
std::string Load(std::string_view Body) {
    TZynXMLReader reader;
    return Load(reader, Body);
}

// Tree is the expected dump: two blanks of indent per level, "/" after a self-closed name,
// attribute entries in brackets with "|" between them, and the value in quotes after "=".
struct TCase {
    const char* What;
    const char* Body;
    const char* Tree;
};

// Three rules explain most of the odd results. Line breaks are dropped wherever they stand, even
// inside a tag or a reference. A later piece of text replaces the earlier one of the same element.
// End tags close the open element without a look at their name: in "<r><a>x<b>y</b></r><c/>" the
// "</b>" closes b and the "</r>" closes a, so r is still open and c becomes its child.
const TCase Cases[] = {
    {"the multistatus example",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
     "<D:multistatus xmlns:D=\"DAV:\">\n<D:response>\n<D:href>/dav/</D:href>\n<D:propstat>\n"
     "<D:prop><D:displayname>dav</D:displayname></D:prop>\n"
     "<D:status>HTTP/1.1 200 OK</D:status>\n</D:propstat>\n</D:response>\n</D:multistatus>\n",
     "(root)\n"
     "  ?xml/ [version=1.0|encoding=utf-8]\n"
     "  D:multistatus [xmlns:D=DAV:]\n"
     "    D:response\n"
     "      D:href = \"/dav/\"\n"
     "      D:propstat\n"
     "        D:prop\n"
     "          D:displayname = \"dav\"\n"
     "        D:status = \"HTTP/1.1 200 OK\"\n"},
    {"an empty stream", "", "(root)\n"},
    {"a line break inside a text joins the words", "<a> one\ntwo\r\nthree </a>",
     "(root)\n  a = \"onetwothree\"\n"},
    {"a line break between name and attribute joins them", "<a\nb=\"1\">x</a>",
     "(root)\n  ab=\"1\" = \"x\"\n"},
    {"start and end tag, and an empty-element tag", "<r><a></a><b/></r>",
     "(root)\n  r\n    a\n    b/\n"},
    {"a comment between children changes nothing", "<r><a/>\n<!-- c -->\n<b/></r>",
     "(root)\n  r\n    a/\n    b/\n"},
    {"a comment interrupting a text keeps the part after it", "<a>one<!-- c -->two</a>",
     "(root)\n  a = \"two\"\n"},
    {"a CDATA section is dropped", "<a><![CDATA[x<y> ]] > ]]>after</a>",
     "(root)\n  a = \"after\"\n"},
    {"an empty comment is complete at its first >", "<a><!-->x</a>", "(root)\n  a = \"x\"\n"},
    {"a comment ends only where -- precedes >", "<a><!->x-->y</a>", "(root)\n  a = \"y\"\n"},
    {"line breaks inside the comment's markers do not count", "<a><!\n-- c -\r\n->y</a>",
     "(root)\n  a = \"y\"\n"},
    {"a document type with an internal subset ends at its first >",
     "<r><!DOCTYPE d [<!ENTITY e \"v\">]></r>", "(root)\n  r = \"]>\"\n"},
    {"another <! declaration ends at the first > after the byte following <!", "<r><!>x>y</r>",
     "(root)\n  r = \"y\"\n"},
    {"an extra end tag stops the load", "<a>x</a></b><c/>", "(root)\n  a = \"x\"\n"},
    {"two top-level elements", "<a/><b>t</b>", "(root)\n  a/\n  b = \"t\"\n"},
    {"< directly followed by > runs to the next >", "<r><>x</r><y/>",
     "(root)\n  r\n    >x</r\n      y/\n"},
    {"text before and after the document element goes to the root, the later winning",
     " pre <a/> post ", "(root) = \"post\"\n  a/\n"},
    {"a processing instruction inside an element", "<r><?pi x?>t</r>",
     "(root)\n  r = \"t\"\n    ?pi/\n"},
    {"text after an end tag goes to the parent", "<r><a>x</a>tail</r>",
     "(root)\n  r = \"tail\"\n    a = \"x\"\n"},
    {"of mixed content only the last piece remains", "<a>one<b/>two<c/>three</a>",
     "(root)\n  a = \"three\"\n    b/\n    c/\n"},
    {"a missing end tag: later siblings become children", "<r><a>x<b>y</b></r><c/>",
     "(root)\n  r\n    a\n      b = \"y\"\n    c/\n"},
    {"an end tag closes whatever element is open", "<a><b></c>t</d>",
     "(root)\n  a = \"t\"\n    b\n"},
    {"> inside a quoted value ends the tag", "<r><a b=\"x>y\"/>t</r>",
     "(root)\n  r\n    a = \"y\"/>t\"\n"},
    {"the stream ends inside a start tag", "<r>x<a b=\"1", "(root)\n  r = \"x\"\n"},
    {"the stream ends inside an end tag", "<r><a>x</a", "(root)\n  r\n    a = \"x\"\n"},
    {"the stream ends after <", "<r>x<", "(root)\n  r = \"x\"\n"},
    {"the stream ends after <!", "<r>x<!", "(root)\n  r = \"x\"\n"},
    {"the stream ends inside a comment", "<r>x<!-- y", "(root)\n  r\n"},
    {"the stream ends inside a section", "<r>x<![CDATA[ y", "(root)\n  r\n"},
    {"a line break inside an end tag's opening", "<r>x<\n/r>tail",
     "(root) = \"tail\"\n  r = \"x\"\n"},
    {"a line break before />", "<r><a\n/><b\r\n x='1'\n/></r>",
     "(root)\n  r\n    a/\n    b/ [x=1]\n"},
    {"a blank after < gives an empty name", "<r>< a>t</r>", "(root)\n  r\n     = \"t\"\n"},
    {"a tab before the attribute keeps it in the name", "<a\tb=\"1\"/>", "(root)\n  a\tb=\"1\"/\n"},
    {"blanks are trimmed, bytes from 128 up kept", "<a> \t caf\xC3\xA9 \t </a>",
     "(root)\n  a = \"caf\xC3\xA9\"\n"},
    {"references are decoded in values and attributes",
     "<D:href a=\"x&amp;y\">/dav/x&amp;y.txt</D:href>",
     "(root)\n  D:href [a=x&y] = \"/dav/x&y.txt\"\n"},
    {"a reference split by a line break is joined first", "<a>a\r\n&am\np;b</a>",
     "(root)\n  a = \"a&b\"\n"},
};

TEST(XmlReader, CasesTable) {
    for (const TCase& c : Cases)
        EXPECT_EQ(Load(c.Body), c.Tree) << c.What;
}

TEST(XmlReader, OnlyTheElementsWithoutChildrenKeepTheirText) {
    TZynXMLReader reader;
    Load(reader, Cases[0].Body);
    const TZynXMLNode& root = *reader.FRoot;
    // The end tags balance the start tags here, so the reader is back at the root when the text
    // ends.
    EXPECT_EQ(reader.FCurrent, reader.FRoot.get());
    ASSERT_EQ(root.FChildren.Count(), 2);
    const TZynXMLNode* ms = root.FChildren.Items(1);
    EXPECT_EQ(ms->FUpperName, "D:MULTISTATUS");
    EXPECT_EQ(ms->FParent, &root);
    EXPECT_EQ(root.FParent, nullptr);
    // The path from the multistatus goes through child 0, child 1 and child 1, which costs 1 + 2 +
    // 2 = 5, within the 9 that a budget of 10 allows.
    const TZynXMLNode* status = ms->FindNode(":STATUS", TFindOptions::FromBits(3), 10);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->FValue, "HTTP/1.1 200 OK");
    EXPECT_EQ(status->FParent->FName, "D:propstat");
}

TEST(XmlReader, LoadingTwiceGivesEqualTreesAndKeepsTheRoot) {
    TZynXMLReader reader;
    // Kept to show that a load refills the same root object, so a pointer to the root stays good
    // from one load to the next.
    const TZynXMLNode* root = reader.FRoot.get();
    for (const TCase& c : Cases) {
        TMemoryStream s(c.Body);
        reader.LoadFromStream(s);
        // Taken as a string, because the second load frees the nodes of the first.
        const std::string first = ExactTree(*reader.FRoot);
        // The first load leaves the stream where the scanner stopped; without going back, the
        // second would start there.
        s.SetPosition(0);
        reader.LoadFromStream(s);
        EXPECT_EQ(ExactTree(*reader.FRoot), first) << c.What;
        EXPECT_EQ(reader.FRoot.get(), root);
        EXPECT_TRUE(reader.FRoot->FName.empty());
    }
}

TEST(XmlReader, TheTreeCanBeChangedAndTextsCopiedOut) {
    TZynXMLReader reader;
    Load(reader, Cases[0].Body);
    // Options 2 compare the whole name without regard to case, so the propstat, which comes before
    // the prop in document order, is passed over.
    TZynXMLNode* prop = reader.FRoot->FindNode("D:PROP", TFindOptions::FromBits(2), 10);
    ASSERT_NE(prop, nullptr);
    // A TXmlText copy owns its bytes. The check at the end reads it after the node it came from is
    // gone.
    TXmlText copy = prop->FChildren.Items(0)->FValue;
    auto* extra = new TZynXMLNode;
    extra->ParseTag("<D:getetag a=\"1\">");
    // The prop owns the node from here on and frees it, so the test must not delete it.
    prop->AddChild(extra);
    prop->SetName("D:renamed");
    prop->FValue.assign("changed");
    ASSERT_EQ(prop->FChildren.Count(), 2);
    EXPECT_EQ(prop->FChildren.Items(1), extra);
    EXPECT_EQ(prop->FName, "D:renamed");
    EXPECT_EQ(prop->FUpperName, "D:RENAMED");
    // Freeing a part of the tree, then the next load, frees everything once.
    prop->FParent->FChildren.Clear();
    // The Clear above freed prop and extra along with the rest of that response, so neither
    // pointer may be used from here on.
    reader.FRoot->Clear();
    Load(reader, "<a>other</a>");
    EXPECT_EQ(copy, "dav");
    EXPECT_EQ(DumpTree(*reader.FRoot), "(root)\n  a = \"other\"\n");
}

// Records its end, to show that freeing a tree reaches a node added to it.
struct TEndLogged : TZynXMLNode {
    // The node keeps a reference, so the counter has to outlive the tree the node is added to.
    explicit TEndLogged(int& Ends) : FEnds(Ends) {}
    ~TEndLogged() override { ++FEnds; }
    int& FEnds;
};

TEST(XmlReader, NodesAddedToALoadedTreeAreFreedWithIt) {
    // Declared before the reader and so destroyed after it: the node added last counts its end
    // while the reader is being destroyed.
    int ends = 0;
    TZynXMLReader reader;
    Load(reader, Cases[0].Body);
    TZynXMLNode* status = reader.FRoot->FindNode(":STATUS", TFindOptions::FromBits(3), 10);
    ASSERT_NE(status, nullptr);
    status->AddChild(new TEndLogged(ends));
    Load(reader, Cases[0].Body); // the next load frees the old tree
    // Exactly one: 0 would mean the node was left behind, 2 that it was freed twice.
    EXPECT_EQ(ends, 1);
    // The old pointer died with the old tree, so the status is looked up again.
    status = reader.FRoot->FindNode(":STATUS", TFindOptions::FromBits(3), 10);
    status->AddChild(new TEndLogged(ends));
    // Item 1 is the multistatus. Its children go, the status and the counted node among them, but
    // the multistatus itself stays and can take a new child below.
    reader.FRoot->FChildren.Items(1)->FChildren.Clear(); // a part of the tree
    EXPECT_EQ(ends, 2);
    reader.FRoot->FChildren.Items(1)->AddChild(new TEndLogged(ends));
    reader.FRoot->Clear();
    EXPECT_EQ(ends, 3);
    Load(reader, Cases[0].Body);
    reader.FRoot->FChildren.Items(0)->AddChild(new TEndLogged(ends));
    // and so does the reader's end
}

TEST(XmlReader, ASelfClosedRootReadsNothing) {
    TZynXMLReader reader;
    reader.FRoot->FSelfClosed = true;
    TMemoryStream s("<a/>");
    reader.LoadFromStream(s);
    EXPECT_EQ(reader.FRoot->FChildren.Count(), 0);
    // The stream is not touched either: its position stays at the first byte.
    EXPECT_EQ(s.Position(), 0);
}

// The position after a load stands after the last byte the scanner used,
// from a memory stream and from one read through a buffer alike.
TEST(XmlReader, StreamPositionAfterALoad) {
    // Start is where the caller puts the stream, End where the load must leave it. In the third
    // case the 12 bytes of "<a>x</a></b>" follow the 4 of "HEAD", so the load ends at 16 and
    // "rest" stays unread.
    struct TPosCase {
        const char* Body;
        std::int64_t Start;
        std::int64_t End;
    } cases[] = {
        {"<a>x</a>\r\n", 0, 10},         // to the end, line breaks included
        {"<a>x</a></b>\n<c/>", 0, 12},   // just after the extra end tag
        {"HEAD<a>x</a></b>rest", 4, 16}, // from where the caller put it
        {"<a>x</a></b>", 12, 12},        // nothing left to read
        {"<a>", 9, 9},                   // beyond the end: left alone
    };
    for (const TPosCase& c : cases) {
        for (bool buffered : {false, true}) {
            TMemoryStream mem(c.Body);
            xmltest::TChunkStream chunked(c.Body, 3);
            // The cast gives both branches the common type TStream, so s refers to one of the two
            // streams and nothing is copied.
            TStream& s = buffered ? static_cast<TStream&>(chunked) : mem;
            s.SetPosition(c.Start);
            TZynXMLReader reader;
            reader.LoadFromStream(s);
            EXPECT_EQ(s.Position(), c.End) << c.Body << (buffered ? " buffered" : "");
        }
    }
    // The model reads byte by byte and stops at the same place.
    TMemoryStream s("<a>x</a></b>\n<c/>");
    TZynXMLNode root;
    // The model fills a plain node and needs no reader.
    xmltest::ReferenceLoad(root, s);
    EXPECT_EQ(s.Position(), 12);
}

TEST(XmlReader, StreamsReadInPiecesGiveTheSameTree) {
    // The numbered responses make a lost or repeated piece visible in the tree. The long value,
    // attribute and comment added below are each larger than the largest piece, 70000 bytes, so
    // one construct spans several reads.
    std::string big = "<?xml version=\"1.0\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n";
    for (int i = 0; i < 3000; ++i)
        big += "<D:response a=\"" + std::to_string(i) + "\"><D:href>/dav/f" + std::to_string(i) +
               "&amp;.txt</D:href><!-- c\n -->\r\n<D:x/></D:response>\n";
    big += "<D:long>" + std::string(300000, 'v') + "</D:long>";
    big += "<D:tag a=\"" + std::string(200000, 't') + "\"/>";
    big += "<!--" + std::string(150000, '-') + "--></D:multistatus>";
    std::vector<std::string> bodies{big};
    for (const TCase& c : Cases)
        bodies.emplace_back(c.Body);
    for (const std::string& body : bodies) {
        TZynXMLReader reference;
        Load(reference, body);
        // The load from memory sets the expected tree; the piecewise loads are measured against
        // it.
        const std::string want = ExactTree(*reference.FRoot);
        for (std::size_t piece : {1u, 2u, 5u, 4096u, 70000u}) {
            // The big body is read only in pieces of 4096 and 70000, since one byte at a time
            // would take over 650000 reads. The short bodies go through all five sizes.
            if (body.size() > 100000 && piece < 4096)
                continue;
            xmltest::TChunkStream s(body, piece);
            TZynXMLReader reader;
            reader.LoadFromStream(s);
            EXPECT_EQ(ExactTree(*reader.FRoot), want) << "pieces of " << piece;
        }
    }
}

// Random texts over the bytes that matter to the scanner: the fast reader
// and the byte-at-a-time model build the same tree and stop at the same
// byte, from a memory stream and from a stream read in pieces.
TEST(XmlReader, AgreesWithTheByteModelOnRandomInput) {
    // Whole markers stand beside their parts and beside cut references such as "&lt" and "#x4", so
    // random joining yields constructs that are complete, broken off or interrupted by a line
    // break.
    const char* tokens[] = {"<",    ">",    "/",      "!",     "-",     "[",    "]",
                            "?",    " ",    "\t",     "\r",    "\n",    "=",    "\"",
                            "'",    "a",    "D:",     "&amp;", "&#65;", "&",    "#x4",
                            ";",    "<!--", "-->",    "<![",   "]]>",   "<a>",  "</a>",
                            "<b/>", "x y",  "<?xml ", "?>",    "b='1'", "c=\"", "&lt"};
    // The fixed seed repeats the same texts on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(20261221);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(tokens) - 1);
    std::uniform_int_distribution<int> length(0, 120);
    for (int round = 0; round < 20000; ++round) {
        std::string body;
        // The length is drawn once per round, from 0 to 120 tokens; 0 gives the empty text.
        for (int n = length(rng); n > 0; --n)
            body += tokens[pick(rng)];
        TMemoryStream ms(body);
        TZynXMLNode model;
        xmltest::ReferenceLoad(model, ms);
        // Saved before the stream is set back, as the same stream then serves the reader.
        const std::int64_t modelEnd = ms.Position();
        ms.SetPosition(0);
        TZynXMLReader reader;
        reader.LoadFromStream(ms);
        // ASSERT ends the test at the first difference and prints that text, instead of going on
        // through the remaining rounds.
        ASSERT_EQ(ExactTree(*reader.FRoot), ExactTree(model)) << body;
        ASSERT_EQ(ms.Position(), modelEnd) << body;
        // The piece size runs from 1 to 7 and starts over: round 0 gives 1, round 6 gives 7, round
        // 7 gives 1 again.
        xmltest::TChunkStream cs(body, 1 + round % 7);
        // The reader still holds the tree of the load from memory, so this also checks that
        // nothing of it remains.
        reader.LoadFromStream(cs);
        ASSERT_EQ(ExactTree(*reader.FRoot), ExactTree(model)) << body;
        ASSERT_EQ(cs.Position(), modelEnd) << body;
    }
}

} // namespace
} // namespace zyn
