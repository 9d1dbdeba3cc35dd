// The two custom models under Qt's model checker, and the tree model's tree
// (copied, or taken over from the reader) outliving the reader's nodes.
#include "WindowFixture.h"

#include "app/XmlTreeModel.h"
#include "xml/ZynXML.h"

#include <QAbstractItemModelTester>

namespace zyn::test {
namespace {

// Collects every warning the model checker reports while it lives.
class TModelCheck {
public:
    // The order matters: Current and the handler are in place before the tester is built, because
    // QAbstractItemModelTester already runs checks in its constructor. In Warning mode it reports
    // through Qt's message log instead of failing the test, so a test has to look at Problems()
    // itself.
    explicit TModelCheck(QAbstractItemModel* Model) {
        Current = this;
        FPrevious = qInstallMessageHandler(&TModelCheck::Handler);
        FTester = std::make_unique<QAbstractItemModelTester>(
            Model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    // The tester goes first, so that nothing it reports can reach the restored handler; Current is
    // cleared last, once Handler is no longer installed.
    ~TModelCheck() {
        FTester.reset();
        qInstallMessageHandler(FPrevious);
        Current = nullptr;
    }
    const QStringList& Problems() const { return FProblems; }

private:
    // Qt takes a plain function pointer here, so the handler is static and finds its object
    // through Current. Debug and info texts are dropped; a warning or worse is recorded whoever
    // sent it, and nothing is passed on to the previous handler.
    static void Handler(QtMsgType Type, const QMessageLogContext&, const QString& Text) {
        if (Current && Type != QtDebugMsg && Type != QtInfoMsg)
            Current->FProblems << Text;
    }
    // One instance at a time: a second one would take over Current and leave it null on its way
    // out, and the first would then record nothing more.
    static inline TModelCheck* Current = nullptr;
    QtMessageHandler FPrevious = nullptr;
    std::unique_ptr<QAbstractItemModelTester> FTester;
    QStringList FProblems;
};

// A node named Name (through its tag) with the given children.
TZynXMLNode* Node(const std::string& Tag, std::initializer_list<TZynXMLNode*> Children = {}) {
    auto* node = new TZynXMLNode;
    node->ParseTag(Tag);
    // The value is the three characters after the "<", so "<D:href>" gives "D:h" and the xml
    // declaration "?xm"; a tag of three characters or fewer is taken whole.
    node->FValue.assign(Tag.size() > 3 ? Tag.substr(1, 3) : Tag);
    for (TZynXMLNode* child : Children)
        node->AddChild(child);
    return node;
}

// Eleven nodes in all, counting the root, which has no tag of its own. The two responses differ in
// shape, one with a nested propstat and one with just an href, so that rows at several depths can
// be told apart.
std::unique_ptr<TZynXMLNode> SampleTree() {
    auto root = std::make_unique<TZynXMLNode>();
    root->AddChild(Node("<?xml version=\"1.0\"?>"));
    root->AddChild(
        Node("<D:multistatus xmlns:D=\"DAV:\">",
             {Node("<D:response>", {Node("<D:href>"),
                                    Node("<D:propstat>", {Node("<D:prop>"), Node("<D:status>")})}),
              Node("<D:response>", {Node("<D:href>")}), Node("<D:empty/>")}));
    return root;
}

// The node itself counts, so a leaf gives 1 and the sample tree 11. It recurses once per level,
// which rules it out for the very deep tree below.
int CountNodes(const TZynXMLNode& N) {
    int n = 1;
    for (const TZynXMLNode* c : N.FChildren)
        n += CountNodes(*c);
    return n;
}

// The checker is attached while the model is still empty, so it follows each change from the first
// load on. Row 3 is closed before its parent row 2 and opened after it, which covers hiding and
// showing a branch that is itself partly closed. The loads cover an empty model, a filled one and
// a null tree.
TEST(XmlTreeModel, PassesTheModelCheckerThroughLoadsCollapsesAndClears) {
    TXmlTreeModel model;
    TModelCheck check(&model);
    auto tree = SampleTree();
    model.Load(tree.get());
    model.SetExpanded(3, false);
    model.SetExpanded(2, false);
    model.SetExpanded(2, true);
    model.SetExpanded(3, true);
    model.Load(nullptr);
    model.Load(tree.get());
    model.Clear();
    model.Load(tree.get());
    EXPECT_TRUE(check.Problems().isEmpty()) << check.Problems().join('\n').toStdString();
}

TEST(XmlTreeModel, OneRowPerNodeAndTheCopyOutlivesTheTree) {
    TXmlTreeModel model;
    auto tree = SampleTree();
    model.Load(tree.get());
    ExpectTreeShows(model, *tree);
    EXPECT_EQ(model.NodeCount(), CountNodes(*tree));
    // The labels are copied as strings while the tree still exists, so the comparisons after the
    // reset need none of its nodes. ExpectTreeShows reads the tree and therefore has to run before
    // that.
    const std::vector<std::string> labels = TreeLabels(model);

    // The reader frees its nodes at the next listing; the rows stay whole.
    tree.reset();
    EXPECT_EQ(TreeLabels(model), labels);
    EXPECT_EQ(model.data(model.index(0, 0)).toString().toStdString(), labels[0]);
}

// The same body is parsed twice: the model gets the tree of one reader, and the other reader keeps
// its own as the yardstick. The body has a line break between the declaration and the element, an
// empty element and text after the end.
TEST(XmlTreeModel, ATreeTakenFromTheReaderOutlivesItsNextLoadsAndTheReader) {
    const std::string body = "<?xml version=\"1.0\"?>\n<D:multistatus xmlns:D=\"DAV:\">"
                             "<D:response><D:href>/a</D:href><D:status>HTTP/1.1 200 OK"
                             "</D:status></D:response><D:response/></D:multistatus> tail";
    TZynXMLReader expected;
    TMemoryStream again(body);
    expected.LoadFromStream(again);

    TXmlTreeModel model;
    TModelCheck check(&model);
    auto reader = std::make_unique<TZynXMLReader>();
    TMemoryStream first(body);
    reader->LoadFromStream(first);
    model.Load(reader->TakeTree());
    ExpectTreeShows(model, *expected.FRoot);
    const std::vector<std::string> labels = TreeLabels(model);

    // The reader's next load, then its end, leave the model's rows whole.
    TMemoryStream other(std::string("<x><y/></x>"));
    // A different, smaller document is loaded, so rows that still depended on the reader's nodes
    // would show other labels or fail.
    reader->LoadFromStream(other);
    EXPECT_EQ(TreeLabels(model), labels);
    reader.reset();
    EXPECT_EQ(TreeLabels(model), labels);
    model.SetExpanded(2, false); // the multistatus element
    // The root, the declaration and the closed multistatus remain, so neither the line break nor
    // the trailing text has a row of its own.
    EXPECT_EQ(model.rowCount(), 3);
    model.SetExpanded(2, true);
    EXPECT_EQ(TreeLabels(model), labels);
    // A tree taken later replaces it; an empty one empties the model.
    TZynXMLReader next;
    TMemoryStream small(std::string("<x><y/></x>"));
    next.LoadFromStream(small);
    model.Load(next.TakeTree());
    // The root, x and y: the rows of the earlier tree are gone, not added to.
    EXPECT_EQ(model.rowCount(), 3);
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(check.Problems().isEmpty()) << check.Problems().join('\n').toStdString();
}

TEST(XmlTreeModel, CollapsingHidesTheDescendantsAndExpandingShowsThemAgain) {
    TXmlTreeModel model;
    auto tree = SampleTree();
    model.Load(tree.get());
    // Rows: 0 root, 1 ?xml, 2 multistatus, 3 response, 4 href, 5 propstat, 6 prop,
    // 7 status, 8 response, 9 href, 10 empty.
    ASSERT_EQ(model.rowCount(), 11);
    EXPECT_EQ(model.ParentRow(7), 5);
    EXPECT_EQ(model.ParentRow(0), -1);
    // The second argument is a depth: the question is whether the row, or its ancestor at that
    // depth, has a sibling after it. The root has depth 0, a response 2 and an href 3, so row 5
    // asked at depth 2 answers for the response above it.
    EXPECT_TRUE(model.HasNextSibling(4, 3));  // href, then propstat
    EXPECT_FALSE(model.HasNextSibling(5, 3)); // propstat is the last child
    EXPECT_TRUE(model.HasNextSibling(5, 2));  // its response has a sibling after it
    EXPECT_FALSE(model.HasNextSibling(10, 2));

    model.SetExpanded(5, false); // propstat
    // Rows prop and status go, 11 - 2 = 9. Closing the response then takes its href and the closed
    // propstat, 9 - 2 = 7.
    EXPECT_EQ(model.rowCount(), 9);
    EXPECT_FALSE(model.IsExpanded(5));
    model.SetExpanded(3, false); // its response
    EXPECT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.Depth(4), 2);     // the second response follows at once
    EXPECT_EQ(model.ParentRow(5), 4); // the second response's href
    model.SetExpanded(3, true);       // propstat stays closed
    EXPECT_EQ(model.rowCount(), 9);
    // ChildCount counts the children of the node even while they are hidden; the closed propstat
    // still has two, and row 6 after it is the second response.
    EXPECT_EQ(model.ChildCount(5), 2);
    EXPECT_EQ(model.Depth(6), 2);
    model.SetExpanded(5, true);
    ExpectTreeShows(model, *tree);
    model.SetExpanded(4, false); // a leaf: nothing to hide
    EXPECT_EQ(model.rowCount(), 11);
}

// A chain of 200000 single children under the root, where a walk that calls itself once per level
// could exhaust the stack. With the root that makes 200001 rows, and in a chain a row's number
// equals its depth.
TEST(XmlTreeModel, DeepNestingNeedsNoDeepStack) {
    auto root = std::make_unique<TZynXMLNode>();
    TZynXMLNode* at = root.get();
    for (int i = 0; i < 200000; ++i) {
        auto* child = new TZynXMLNode;
        at->AddChild(child);
        at = child;
    }
    TXmlTreeModel model;
    model.Load(root.get());
    EXPECT_EQ(model.rowCount(), 200001);
    EXPECT_EQ(model.Depth(200000), 200000);
    EXPECT_EQ(model.ParentRow(200000), 199999);
}

TEST(ResourceTableModel, PassesTheModelCheckerAndKeepsRowsAfterTheListEmpties) {
    TZynWebDav dav;
    for (const char* name : {".", "b.txt", "a", "c"}) {
        TResourcePtr r = dav.AddResource(std::string("/dav/") + name);
        r->FName = name;
        // The "." entry and "a" are collections. They sort before the files, so the rows become
        // ".", "a", "b.txt", "c", and the row numbers below rely on that.
        r->FIsCollection = std::string(name) == "a" || std::string(name) == "." ? 1 : 0;
        r->FContentLength = 7;
        r->FStatus = "HTTP/1.1 200 OK";
    }
    TResourceTableModel model;
    TModelCheck check(&model);
    model.Fill(dav);
    model.Clear();
    model.Fill(dav);
    EXPECT_TRUE(check.Problems().isEmpty()) << check.Problems().join('\n').toStdString();

    // The qualified name calls the base class's Refresh itself, past any override in TZynWebDav.
    dav.TCustomResourceManager::Refresh(); // the list empties; the rows share the records
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(2, TResourceTableModel::colName)).toString(), "b.txt");
    EXPECT_EQ(model.data(model.index(2, TResourceTableModel::colSize)).toString(), "7");
    EXPECT_EQ(model.data(model.index(2, TResourceTableModel::colStatus)).toString(), "OK");
    EXPECT_EQ(model.data(model.index(1, TResourceTableModel::colType)).toString(), "Dir");
    // The record does hold a length of 7, but the size cell of a collection stays blank.
    EXPECT_EQ(model.data(model.index(1, TResourceTableModel::colSize)).toString(), "");
}

TEST(ResourceTableModel, NineColumnValuesOfOneRecord) {
    TZynWebDav dav;
    TResourcePtr r = dav.AddResource("/dav/a%20b.txt");
    r->FName = "a b.txt";
    r->FPath = "/dav/a%20b.txt";
    r->FIsCollection = 0;
    r->FContentLength = -1;
    r->FLockEntry.FOwner = "owner=My Lock\r";
    r->FCreationDate = 45000.5;
    r->FLastModified = -1;
    r->FStatus = "HTTP/1.1 404 Not Found";
    TResourceTableModel model;
    // A fixed locale keeps the date texts below independent of the machine's settings.
    model.SetLocale(QLocale(QLocale::German, QLocale::Germany));
    model.Fill(dav);
    // The texts stand in column order, one for each column, since the loop uses the column number
    // as index. A file has an empty type, a length of -1 is shown as it is, and the owner keeps
    // its carriage return. The date 45000.5 is noon, while -1 shows a date without a time.
    const QString expected[] = {"a b.txt",
                                "",
                                "-1",
                                "owner=My Lock\r",
                                "15.03.2023 12:00:00",
                                "29.12.1899",
                                "/dav/a%20b.txt",
                                "Not Found",
                                "/dav/a%20b.txt"};
    for (int c = 0; c < TResourceTableModel::ColumnCount; ++c)
        EXPECT_EQ(model.data(model.index(0, c)).toString(), expected[c]) << c;
}

} // namespace
} // namespace zyn::test
