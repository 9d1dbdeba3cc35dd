// The two custom models under Qt's model checker, and the tree model's copy
// of the parsed answer outliving the reader's nodes.
#include "WindowFixture.h"

#include "app/XmlTreeModel.h"
#include "xml/ZynXML.h"

#include <QAbstractItemModelTester>

#include <functional>

namespace zyn::test {
namespace {

// Collects every warning the model checker reports while it lives.
class TModelCheck {
public:
    explicit TModelCheck(QAbstractItemModel* Model) {
        Current = this;
        FPrevious = qInstallMessageHandler(&TModelCheck::Handler);
        FTester = std::make_unique<QAbstractItemModelTester>(
            Model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~TModelCheck() {
        FTester.reset();
        qInstallMessageHandler(FPrevious);
        Current = nullptr;
    }
    const QStringList& Problems() const { return FProblems; }

private:
    static void Handler(QtMsgType Type, const QMessageLogContext&, const QString& Text) {
        if (Current && Type != QtDebugMsg && Type != QtInfoMsg)
            Current->FProblems << Text;
    }
    static inline TModelCheck* Current = nullptr;
    QtMessageHandler FPrevious = nullptr;
    std::unique_ptr<QAbstractItemModelTester> FTester;
    QStringList FProblems;
};

// A node named Name (through its tag) with the given children.
TZynXMLNode* Node(const std::string& Tag, std::initializer_list<TZynXMLNode*> Children = {}) {
    auto* node = new TZynXMLNode;
    node->ParseTag(Tag);
    node->FValue.assign(Tag.size() > 3 ? Tag.substr(1, 3) : Tag);
    for (TZynXMLNode* child : Children)
        node->AddChild(child);
    return node;
}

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

int CountNodes(const TZynXMLNode& N) {
    int n = 1;
    for (const TZynXMLNode* c : N.FChildren)
        n += CountNodes(*c);
    return n;
}

// Walks the model and the tree side by side: same shape, same labels.
void ExpectSameTree(const TXmlTreeModel& Model, const QModelIndex& Index, const TZynXMLNode& N) {
    EXPECT_EQ(Model.Label(Index), N.Describe());
    EXPECT_EQ(Model.data(Index).toString(), QString::fromStdString(N.Describe()));
    ASSERT_EQ(Model.rowCount(Index), N.FChildren.Count());
    for (int i = 0; i < N.FChildren.Count(); ++i) {
        const QModelIndex child = Model.index(i, 0, Index);
        ASSERT_TRUE(child.isValid());
        EXPECT_EQ(Model.parent(child), Index);
        ExpectSameTree(Model, child, *N.FChildren.Items(i));
    }
}

TEST(XmlTreeModel, PassesTheModelCheckerThroughLoadsAndClears) {
    TXmlTreeModel model;
    TModelCheck check(&model);
    auto tree = SampleTree();
    model.Load(tree.get());
    model.Load(nullptr);
    model.Load(tree.get());
    model.Clear();
    model.Load(tree.get());
    EXPECT_TRUE(check.Problems().isEmpty()) << check.Problems().join('\n').toStdString();
}

TEST(XmlTreeModel, OneItemPerNodeAndTheCopyOutlivesTheTree) {
    TXmlTreeModel model;
    auto tree = SampleTree();
    const int nodes = CountNodes(*tree);
    std::vector<std::string> labels;
    std::function<void(const TZynXMLNode&)> collect = [&](const TZynXMLNode& N) {
        labels.push_back(N.Describe());
        for (const TZynXMLNode* c : N.FChildren)
            collect(*c);
    };
    collect(*tree);

    model.Load(tree.get());
    EXPECT_EQ(model.NodeCount(), nodes);
    ASSERT_EQ(model.rowCount(), 1); // the reader's root is the one top-level item
    ExpectSameTree(model, model.index(0, 0), *tree);

    // The reader frees its nodes at the next listing; the view's items stay whole.
    tree.reset();
    std::vector<std::string> shown;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& I) {
        shown.push_back(model.Label(I));
        for (int i = 0; i < model.rowCount(I); ++i)
            walk(model.index(i, 0, I));
    };
    walk(model.index(0, 0));
    EXPECT_EQ(shown, labels);
}

TEST(ResourceTableModel, PassesTheModelCheckerAndKeepsRowsAfterTheListEmpties) {
    TZynWebDav dav;
    for (const char* name : {".", "b.txt", "a", "c"}) {
        TResourcePtr r = dav.AddResource(std::string("/dav/") + name);
        r->FName = name;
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

    dav.TCustomResourceManager::Refresh(); // the list empties; the rows share the records
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(2, TResourceTableModel::colName)).toString(), "b.txt");
    EXPECT_EQ(model.data(model.index(2, TResourceTableModel::colSize)).toString(), "7");
    EXPECT_EQ(model.data(model.index(2, TResourceTableModel::colStatus)).toString(), "OK");
    EXPECT_EQ(model.data(model.index(1, TResourceTableModel::colType)).toString(), "Dir");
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
    model.SetLocale(QLocale(QLocale::German, QLocale::Germany));
    model.Fill(dav);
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
