// The window against Apache mod_dav through the test launcher: every command
// with and without a chosen row, the file dialogs answered and cancelled,
// with and without "Auto refresh", and navigation by double-click and UP.
#include "WindowFixture.h"

#include "app/DateText.h"
#include "app/ExchangeText.h"
#include "app/XmlTreeModel.h"
#include "platform/TcpClient.h"
#include "tests/support/DavServer.h"

#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as given. The temporary stream closes at the end of its
// statement, so the content is written before the next step.
void WriteFile(const fs::path& Path, const std::string& Content) {
    fs::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary) << Content;
}

std::string ReadFile(const fs::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lines count from 0. A line that does not exist gives an empty string, because value() checks the
// index; an empty pane thus fails a comparison without an out-of-range access.
QString PaneLine(QPlainTextEdit* Pane, int Line) {
    return Pane->toPlainText().split(u'\n').value(Line);
}

// Counts the node itself and, by recursion, its whole subtree: a node with two childless children
// gives 1 + 1 + 1 = 3.
int CountNodes(const TZynXMLNode& N) {
    int n = 1;
    for (const TZynXMLNode* c : N.FChildren)
        n += CountNodes(*c);
    return n;
}

// Gives each test its own seeded directory, server and window, so what one test deletes, locks or
// uploads cannot reach the listing of another.
class ApacheWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp and the test body is not run, but TearDown still is; it then
        // resets two null pointers, which does nothing.
        if (!DavServer::Available(ServerKind::Apache))
            GTEST_SKIP() << "Apache is not installed (scripts/setup.sh installs it)";
        ASSERT_TRUE(Seed.isValid());
        const fs::path seed = Seed.path().toStdString();
        fs::create_directories(seed / "docs");
        fs::create_directories(seed / "Zeta");
        fs::create_directories(seed / "_under");
        WriteFile(seed / "docs" / "inner.txt", "inside\n");
        // 512 bytes is the size the table must show, and the space in the name makes the
        // difference between the shown name and the escaped path visible.
        WriteFile(seed / "a b.txt", std::string(512, 'a'));
        WriteFile(seed / "B.txt", "bee");
        WriteFile(seed / "empty.bin", "");
        WriteFile(seed / "zeta.txt", "last of the letters\n");
        WriteFile(seed / "_x.txt", "after every letter\n");
        DavServerOptions options;
        options.SeedDir = seed.string();
        Server = std::make_unique<DavServer>(options);
        Data = Server->DataDir();
        W = ShowWindow(Dialogs);
        SetFields(*W, "127.0.0.1", Server->Port(), "/dav/");
    }
    // The window goes first, so the server is still there while the window is destroyed.
    void TearDown() override {
        W.reset();
        Server.reset();
    }
    // A failed ASSERT here ends this helper, not the calling test. The message is built on failure
    // alone, so back() is not called on an empty list.
    void GetList() {
        Click(W->btnGo);
        ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors.back().Text.toStdString();
    }
    // Looks the row up at each call, since a listing may have changed the row numbers. A missing
    // name stops before the click.
    void Choose(const QString& Name) {
        const int row = RowNamed(*W, Name);
        ASSERT_GE(row, 0) << Name.toStdString();
        ClickRow(*W, row);
        ASSERT_EQ(SelectedRow(*W), row);
    }
    // A snapshot of the four panes; the defaulted comparison covers all four, so one changed
    // character shows that a command touched them.
    struct TPanes {
        QString Lines, Body, Answer, AnswerBody;
        bool operator==(const TPanes&) const = default;
    };
    // The order must follow the members of TPanes: request lines, request body, answer lines,
    // answer body. The memo numbers run differently, and as all four are strings a swap would
    // compile.
    TPanes Panes() const {
        return {W->Memo4->toPlainText(), W->Memo3->toPlainText(), W->Memo1->toPlainText(),
                W->Memo2->toPlainText()};
    }

    QTemporaryDir Seed, Local;
    std::unique_ptr<DavServer> Server;
    fs::path Data;
    TFakeDialogs Dialogs;
    std::unique_ptr<TfrmMain> W;
};

// The collection itself, then the directories, then the files, each group without regard to case:
// by byte values "B.txt" would precede "a b.txt". Underscore names follow the letters, as in an
// upper-case comparison (Z is 90, _ is 95).
const std::vector<QString> RootNames = {".",     "docs",      "Zeta",     "_under", "a b.txt",
                                        "B.txt", "empty.bin", "zeta.txt", "_x.txt"};

TEST_F(ApacheWindow, GetListFillsThePanesTheTreeAndTheTable) {
    GetList();
    EXPECT_EQ(PaneLine(W->Memo4, 0), "PROPFIND /dav/ HTTP/1.1");
    EXPECT_TRUE(
        W->Memo3->toPlainText().startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"));
    EXPECT_EQ(PaneLine(W->Memo1, 0), "HTTP/1.1 207 Multi-Status");
    EXPECT_EQ(W->Memo2->toPlainText(), BodyText(W->Dav().FResponseBody.View()));
    EXPECT_TRUE(W->Memo2->toPlainText().contains("multistatus"));

    // One tree item per node of the parsed answer, labelled by Describe, all expanded.
    const auto answer = ReadAnswerBody(W->Dav());
    const TZynXMLNode& root = *answer->FRoot;
    ExpectTreeShows(W->TreeModel(), root);
    EXPECT_EQ(W->TreeModel().NodeCount(), CountNodes(root));
    // RootNames has nine entries, so this asks for more than 45 nodes; an almost empty answer
    // could satisfy the two tree checks above but not this one.
    EXPECT_GT(W->TreeModel().NodeCount(), 9 * 5);

    EXPECT_EQ(Names(*W), RootNames);
    for (int row = 0; row < RowCount(*W); ++row) {
        const TResourcePtr res = W->ResourceModel().Resource(row);
        SCOPED_TRACE(res->FName);
        const bool dir = IsDirectory(*res);
        EXPECT_EQ(Cell(*W, row, TResourceTableModel::colType), dir ? "Dir" : "");
        EXPECT_EQ(Cell(*W, row, TResourceTableModel::colLockOwner), "");
        EXPECT_EQ(Cell(*W, row, TResourceTableModel::colCreated), DateTimeText(res->FCreationDate));
        EXPECT_EQ(Cell(*W, row, TResourceTableModel::colLastModified),
                  DateTimeText(res->FLastModified));
        // The check above would also pass if both sides came from -1, so that value is ruled out
        // here.
        EXPECT_NE(res->FLastModified, -1);
        EXPECT_EQ(Cell(*W, row, TResourceTableModel::colStatus), "OK");
        EXPECT_EQ(Cell(*W, row, TResourceTableModel::colResource).toStdString(), res->FPath);
        EXPECT_EQ(Cell(*W, row, TResourceTableModel::colHRef).toStdString(), res->FHRef);
    }
    const int file = RowNamed(*W, "a b.txt");
    EXPECT_EQ(Cell(*W, file, TResourceTableModel::colSize), "512");
    EXPECT_EQ(Cell(*W, file, TResourceTableModel::colResource), "/dav/a%20b.txt");
    EXPECT_EQ(Cell(*W, RowNamed(*W, "empty.bin"), TResourceTableModel::colSize), "0");
    EXPECT_EQ(Cell(*W, RowNamed(*W, "docs"), TResourceTableModel::colSize), "");
    EXPECT_EQ(Cell(*W, RowNamed(*W, "."), TResourceTableModel::colResource), "/dav/");
}

// The "." row stands for the listed collection itself, and opening it goes one level up: from
// /dav/docs/ to /dav/.
TEST_F(ApacheWindow, DoubleClickOpensACollectionAndDotItsParent) {
    GetList();
    DoubleClickRow(*W, RowNamed(*W, "docs"));
    EXPECT_EQ(W->edPath->text(), "/dav/docs/");
    EXPECT_EQ(PaneLine(W->Memo4, 0), "PROPFIND /dav/docs/ HTTP/1.1");
    EXPECT_EQ(Names(*W), (std::vector<QString>{".", "inner.txt"}));

    DoubleClickRow(*W, RowNamed(*W, "."));
    EXPECT_EQ(W->edPath->text(), "/dav/");
    EXPECT_EQ(Names(*W), RootNames);

    // A file opens nothing.
    const TPanes before = Panes();
    DoubleClickRow(*W, RowNamed(*W, "B.txt"));
    EXPECT_EQ(W->edPath->text(), "/dav/");
    EXPECT_TRUE(Panes() == before);
    EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(ApacheWindow, UpListsTheParentAndAtTheTopTheTopAgain) {
    W->edPath->setText("/dav/docs/");
    GetList();
    EXPECT_EQ(Names(*W), (std::vector<QString>{".", "inner.txt"}));
    Click(W->btnUp);
    EXPECT_EQ(W->edPath->text(), "/dav/");
    EXPECT_EQ(Names(*W), RootNames);
    Click(W->btnUp);
    EXPECT_EQ(W->edPath->text(), "/");
    EXPECT_EQ(PaneLine(W->Memo4, 0), "PROPFIND / HTTP/1.1");
    // The next request has the same first line as the last one. Clearing the pane first means the
    // line found afterwards must come from a new request.
    W->Memo4->clear();
    Click(W->btnUp);
    EXPECT_EQ(W->edPath->text(), "/");
    EXPECT_EQ(PaneLine(W->Memo4, 0), "PROPFIND / HTTP/1.1");
}

TEST_F(ApacheWindow, MkcolThroughTheInputDialogAlsoWithAnEmptyName) {
    GetList();
    // One answer for each click below, used in order: a name, an empty name, and nullopt for
    // Cancel.
    Dialogs.InputAnswers = {QStringLiteral("made"), QStringLiteral(""), std::nullopt};
    Click(W->btnMKcol);
    ASSERT_EQ(Dialogs.Inputs.size(), 1u);
    EXPECT_EQ(Dialogs.Inputs[0].Title, "Create new directory");
    EXPECT_EQ(Dialogs.Inputs[0].Prompt, "Directory name");
    EXPECT_EQ(Dialogs.Inputs[0].MaxLength, 255);
    EXPECT_EQ(PaneLine(W->Memo4, 0), "MKCOL /dav/made/ HTTP/1.1");
    EXPECT_EQ(PaneLine(W->Memo1, 0), "HTTP/1.1 201 Created");
    EXPECT_TRUE(fs::is_directory(Data / "made"));
    EXPECT_EQ(Names(*W), RootNames); // no "Auto refresh": the table stays

    Click(W->btnMKcol); // an empty name still sends its request
    // The path is put together as "/dav/", the name and "/": "made" gave /dav/made/, and the empty
    // name leaves the two slashes side by side.
    EXPECT_EQ(PaneLine(W->Memo4, 0), "MKCOL /dav// HTTP/1.1");
    const TPanes before = Panes();
    Click(W->btnMKcol); // Cancel sends nothing
    EXPECT_TRUE(Panes() == before);
    EXPECT_EQ(Dialogs.Inputs.size(), 3u);
}

TEST_F(ApacheWindow, DeleteLockAndUnlockNeedAChosenRow) {
    GetList();
    const TPanes before = Panes();
    for (QPushButton* command : {W->btnDelete, W->btnLOCK, W->btnUNLOCK, W->btnDownload})
        Click(command);
    EXPECT_TRUE(Panes() == before);
    EXPECT_EQ(Dialogs.DialogsShown(), 0);
    EXPECT_TRUE(Dialogs.Errors.empty());
    EXPECT_TRUE(fs::exists(Data / "B.txt"));

    Choose("B.txt");
    Click(W->btnDelete);
    EXPECT_EQ(PaneLine(W->Memo4, 0), "DELETE /dav/B.txt HTTP/1.1");
    EXPECT_EQ(PaneLine(W->Memo1, 0), "HTTP/1.1 204 No Content");
    EXPECT_FALSE(fs::exists(Data / "B.txt"));
}

TEST_F(ApacheWindow, LockShowsItsBodyAndTheOwnerUnlockUsesTheListedToken) {
    GetList();
    Choose("zeta.txt");
    Click(W->btnLOCK);
    EXPECT_EQ(PaneLine(W->Memo4, 0), "LOCK /dav/zeta.txt HTTP/1.1");
    EXPECT_TRUE(W->Memo4->toPlainText().contains("Timeout: Infinite, Second-4100000000"));
    EXPECT_TRUE(W->Memo3->toPlainText().contains("<D:owner>My Lock</D:owner></D:lockinfo>"));
    EXPECT_EQ(PaneLine(W->Memo1, 0), "HTTP/1.1 200 OK");

    GetList();
    // Without "Auto refresh" the table learns of the lock from the second listing, so UNLOCK comes
    // after it and on a row chosen anew.
    const int locked = RowNamed(*W, "zeta.txt");
    EXPECT_TRUE(Cell(*W, locked, TResourceTableModel::colLockOwner).contains("My Lock"));
    Choose("zeta.txt");
    Click(W->btnUNLOCK);
    EXPECT_EQ(PaneLine(W->Memo4, 0), "UNLOCK /dav/zeta.txt HTTP/1.1");
    EXPECT_TRUE(W->Memo4->toPlainText().contains("Lock-Token: <opaquelocktoken:"));
    EXPECT_EQ(PaneLine(W->Memo1, 0), "HTTP/1.1 204 No Content");

    // Turned on this late because a listing replaces what the panes show, and the checks above
    // need the exchanges of LOCK and UNLOCK themselves.
    W->cbAutoRefresh->setChecked(true);
    Choose("zeta.txt");
    Click(W->btnLOCK); // ends in a listing that shows the new lock
    EXPECT_EQ(PaneLine(W->Memo4, 0), "PROPFIND /dav/ HTTP/1.1");
    EXPECT_TRUE(
        Cell(*W, RowNamed(*W, "zeta.txt"), TResourceTableModel::colLockOwner).contains("My Lock"));
}

TEST_F(ApacheWindow, DownloadThroughTheSaveDialogAndCancelled) {
    GetList();
    Choose("a b.txt");
    const QString target = Local.filePath("copy of a b.txt");
    // One answer for three clicks: the two later save dialogs find none left and count as
    // cancelled.
    Dialogs.SaveAnswers = {target};
    Click(W->btnDownload);
    ASSERT_EQ(Dialogs.SaveProposals.size(), 1u);
    EXPECT_EQ(Dialogs.SaveProposals[0], "a b.txt");
    EXPECT_EQ(PaneLine(W->Memo4, 0), "GET /dav/a%20b.txt HTTP/1.1");
    EXPECT_EQ(PaneLine(W->Memo1, 0), "HTTP/1.1 200 OK");
    EXPECT_TRUE(W->Memo2->toPlainText().isEmpty()); // the body went into the file
    EXPECT_EQ(ReadFile(target.toStdString()), std::string(512, 'a'));

    // Cancelled: nothing is sent, the panes show the last exchange again.
    const TPanes before = Panes();
    Choose("B.txt");
    Click(W->btnDownload);
    EXPECT_EQ(Dialogs.SaveProposals.size(), 2u);
    EXPECT_TRUE(Panes() == before);

    // Cancelled with "Auto refresh": a listing follows all the same.
    WriteFile(Data / "new.txt", "appeared meanwhile");
    Server->AdoptDataDir();
    W->cbAutoRefresh->setChecked(true);
    Choose("B.txt");
    Click(W->btnDownload);
    EXPECT_EQ(PaneLine(W->Memo4, 0), "PROPFIND /dav/ HTTP/1.1");
    // The file was put straight into the served directory after the last listing, so finding its
    // row proves that a new listing was made although the download was cancelled.
    EXPECT_GE(RowNamed(*W, "new.txt"), 0);
}

TEST_F(ApacheWindow, FailedDownloadShowsTheAnswerAndKeepsTheLocalFile) {
    GetList();
    Choose("a b.txt");
    fs::remove(Data / "a b.txt"); // gone from the server meanwhile
    const QString target = Local.filePath("a b.txt");
    WriteFile(target.toStdString(), "my own copy");
    Dialogs.SaveAnswers = {target};
    Click(W->btnDownload);
    EXPECT_EQ(PaneLine(W->Memo1, 0), "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(W->Memo2->toPlainText().contains("Not Found")); // the error page is shown
    EXPECT_EQ(ReadFile(target.toStdString()), "my own copy");
    // Hidden files are listed too, so a partial file left beside the target under another name
    // would fail this check as well.
    EXPECT_EQ(QDir(Local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a b.txt"});
}

TEST_F(ApacheWindow, UploadThroughTheOpenDialogAndCancelled) {
    GetList();
    const QString source = Local.filePath("up load.txt");
    WriteFile(source.toStdString(), "uploaded bytes\n");
    Dialogs.OpenAnswers = {source};
    Click(W->btnUpload);
    EXPECT_EQ(PaneLine(W->Memo4, 0), "PUT /dav/up%20load.txt HTTP/1.1");
    EXPECT_TRUE(W->Memo3->toPlainText().isEmpty()); // the body was sent from the file
    EXPECT_EQ(PaneLine(W->Memo1, 0), "HTTP/1.1 201 Created");
    EXPECT_EQ(ReadFile(Data / "up load.txt"), "uploaded bytes\n");
    EXPECT_EQ(RowNamed(*W, "up load.txt"), -1); // no "Auto refresh": the table stays

    // Cancelled: nothing is sent; the panes show the last exchange again.
    GetList();
    const TPanes before = Panes();
    Click(W->btnUpload);
    EXPECT_TRUE(Panes() == before);
    EXPECT_EQ(Dialogs.OpenOffered.back(), source); // the last chosen file is offered again

    // With "Auto refresh" the upload ends in a listing that shows the file.
    const QString second = Local.filePath("second.txt");
    WriteFile(second.toStdString(), "two");
    Dialogs.OpenAnswers = {second};
    W->cbAutoRefresh->setChecked(true);
    Click(W->btnUpload);
    EXPECT_EQ(PaneLine(W->Memo4, 0), "PROPFIND /dav/ HTTP/1.1");
    EXPECT_GE(RowNamed(*W, "second.txt"), 0);
    EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(ApacheWindow, DisconnectThenTheNextCommandConnectsAgain) {
    GetList();
    // Makes sure the listing has left the connection open; otherwise the check after the
    // disconnect would pass without proving anything.
    ASSERT_TRUE(W->Dav().Client().Connected());
    Click(W->Button1);
    EXPECT_FALSE(W->Dav().Client().Connected());
    // The rows outlive the connection, so one can be chosen while disconnected; the 204 below
    // shows that the command connected by itself.
    Choose("B.txt");
    Click(W->btnDelete);
    EXPECT_EQ(PaneLine(W->Memo1, 0), "HTTP/1.1 204 No Content");
    EXPECT_TRUE(Dialogs.Errors.empty());
}

} // namespace
} // namespace zyn::test
