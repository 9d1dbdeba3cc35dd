// The window keeps a listing's body once and builds the tree view from it
// only when the tree's page is shown: the response pane shows the client's
// own buffer, the tree of a listing is the listing's even when other
// exchanges came in between, and the tree in front is built at once.
#include "ScriptedWindowFixture.h"

#include "app/TextPane.h"
#include "app/XmlTreeModel.h"
#include "app/XmlTreeView.h"
#include "tests/webdav/operations/WireFixture.h"

#include <QPushButton>
#include <QTabWidget>

namespace zyn::test {
namespace {

const std::string ListingBody =
    MultiStatus(Response("/dav/", CollectionProps) + Response("/dav/sub/", CollectionProps) +
                Response("/dav/a%20b.txt", FileProps("5")));

class LazyTreeWindow : public TScriptedWindowTest {
protected:
    // Rows of the tree view's model as it stands, without asking the window
    // (which would build a tree still waiting).
    int TreeRows() const { return W->tv->model()->rowCount(); }
};

TEST_F(LazyTreeWindow, TheTreeOfAListingIsBuiltWhenItsPageIsShown) {
    const std::string deleted = "<p>gone</p>";
    Start({Answer(Http("207 Multi-Status", ListingBody)), Answer(Http("200 OK", deleted))});
    ASSERT_EQ(W->PageControl1->currentWidget(), W->TabSheet3);
    Click(W->btnGo);
    ASSERT_TRUE(Dialogs.Errors.empty());
    EXPECT_EQ(RowCount(*W), 3);
    EXPECT_EQ(TreeRows(), 0);
    // The pane shows the client's buffer itself, not a copy of it.
    EXPECT_EQ(W->Memo2->Bytes().data(), W->Dav().FResponseBody.Memory());
    EXPECT_EQ(W->Memo2->Bytes(), ListingBody);
    const std::unique_ptr<TZynXMLReader> listed = ReadAnswerBody(W->Dav());

    // Another exchange before the tree is ever looked at: the pane shows its
    // answer, the tree still the listing's.
    ClickRow(*W, RowNamed(*W, "a b.txt"));
    Click(W->btnDelete);
    ASSERT_TRUE(Dialogs.Errors.empty());
    EXPECT_EQ(W->Memo2->Bytes(), deleted);
    EXPECT_EQ(TreeRows(), 0);
    W->PageControl1->setCurrentWidget(W->TabSheet1);
    EXPECT_GT(TreeRows(), 3 * 5);
    ExpectTreeShows(W->TreeModel(), *listed->FRoot);
    W->tv->viewport()->repaint();
}

TEST_F(LazyTreeWindow, TheTreeInFrontIsBuiltAtOnce) {
    const std::string page = "<html><body><h1>Not Found</h1></body></html>";
    Start({Answer(Http("207 Multi-Status", ListingBody)), Answer(Http("404 Not Found", page))});
    W->PageControl1->setCurrentWidget(W->TabSheet1);
    Click(W->btnGo);
    ASSERT_TRUE(Dialogs.Errors.empty());
    EXPECT_GT(TreeRows(), 3 * 5);
    ExpectTreeShows(W->TreeModel(), *ReadAnswerBody(W->Dav())->FRoot);
    // An error answer's body is shown as a tree too.
    W->edPath->setText("/dav/missing/");
    Click(W->btnGo);
    EXPECT_EQ(RowCount(*W), 0);
    ExpectTreeShows(W->TreeModel(), *ReadAnswerBody(W->Dav())->FRoot);
    EXPECT_EQ(W->TreeModel().Label(3), "[h1] Attributes () Value (Not Found)");
}

} // namespace
} // namespace zyn::test
