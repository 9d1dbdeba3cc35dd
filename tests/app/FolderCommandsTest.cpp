// The window's commands on several rows and whole trees against a scripted
// server: Delete, Lock and Download of the selected rows, a collection row
// downloaded as a tree, "Upload folder…", files and a folder dropped on the
// table, and the summary box and status line at the end.
#include "ScriptedWindowFixture.h"

#include "app/FolderCommands.h"
#include "app/ProgressDialog.h"
#include "tests/support/TestKit.h"

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <filesystem>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

TScriptedAnswer Listing(const std::string& Responses) {
    return Answer(Http("207 Multi-Status", MultiStatus(Responses)));
}
// /dav/ with a sub-collection and two files.
TScriptedAnswer DavListing() {
    return Listing(Response("/dav/", CollectionProps) + Response("/dav/docs/", CollectionProps) +
                   Response("/dav/a.txt", FileProps("3")) + Response("/dav/b.txt", FileProps("2")));
}
TScriptedAnswer Status(const std::string& Line, const std::string& Body = "") {
    return Answer(Http(Line, Body));
}

class FolderCommands : public TScriptedWindowTest {
protected:
    // Every case starts from the listing of /dav/.
    void Start(std::vector<TScriptedAnswer> Script) {
        TScriptedWindowTest::Start(std::move(Script));
        GetList(4);
    }
    // Chooses the rows named, as Ctrl-clicks do.
    void Choose(const std::vector<QString>& Rows) {
        W->tr->clearSelection();
        for (const QString& name : Rows) {
            const int row = RowNamed(*W, name);
            ASSERT_GE(row, 0) << name.toStdString();
            const QModelIndex index = W->ResourceModel().index(row, 0);
            QTest::mouseClick(W->tr->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              W->tr->visualRect(index).center());
        }
        QCoreApplication::processEvents();
    }
};

TEST_F(FolderCommands, DeleteOfSeveralRowsAsksOnceNamingTheCount) {
    Start({DavListing(), Status("204 No Content"), Status("204 No Content")});
    Choose({"a.txt", "b.txt"});
    Click(W->btnDelete); // No: nothing goes
    ASSERT_EQ(Dialogs.Confirms.size(), 1u);
    EXPECT_EQ(Dialogs.Confirms[0], "Delete 2 resources?");
    EXPECT_EQ(Server->Requests().size(), 1u);

    Dialogs.ConfirmAnswers = {true};
    Click(W->btnDelete);
    EXPECT_EQ(RequestLines(),
              (std::vector<std::string>{"PROPFIND /dav/ HTTP/1.1", "DELETE /dav/a.txt HTTP/1.1",
                                        "DELETE /dav/b.txt HTTP/1.1"}));
    EXPECT_TRUE(Dialogs.Summaries.empty());
    EXPECT_EQ(W->StatusBar1->currentMessage(), "Deleted 2 of 2 resources");
}

TEST_F(FolderCommands, OneRowKeepsItsCommandAndCtrlALocksEveryRow) {
    Start({DavListing(), Status("204 No Content"), Status("200 OK"), Status("200 OK"),
           Status("423 Locked"), Status("200 OK")});
    Choose({"b.txt"});
    Click(W->btnDelete); // one row: no question
    EXPECT_TRUE(Dialogs.Confirms.empty());
    ASSERT_EQ(Server->Requests().size(), 2u);

    W->tr->setFocus();
    QTest::keyClick(W->tr, Qt::Key_A, Qt::ControlModifier);
    Click(W->btnLOCK);
    const std::vector<std::string> lines = RequestLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"LOCK /dav/ HTTP/1.1", "LOCK /dav/docs/ HTTP/1.1",
                                        "LOCK /dav/a.txt HTTP/1.1", "LOCK /dav/b.txt HTTP/1.1"}));
    ASSERT_EQ(Dialogs.Summaries.size(), 1u);
    EXPECT_EQ(Dialogs.Summaries[0], "1 of 4 resources were not locked:\na.txt: 423 Locked");
}

TEST_F(FolderCommands, DownloadOfSeveralRowsAsksForAFolderAndTakesACollectionAsATree) {
    TempDir local;
    Start({DavListing(), Status("200 OK", "bb"), Status("404 Not Found", "gone"),
           Listing(Response("/dav/docs/", CollectionProps) +
                   Response("/dav/docs/c.txt", FileProps("1"))),
           Status("200 OK", "c"), DavListing()});
    Choose({"docs", "a.txt", "b.txt"});
    Dialogs.FolderAnswers = {QString::fromStdString(local.Path())};
    Click(W->btnDownload);
    EXPECT_TRUE(Dialogs.SaveProposals.empty());
    EXPECT_EQ(RequestLines(), (std::vector<std::string>{
                                  "PROPFIND /dav/ HTTP/1.1", "GET /dav/a.txt HTTP/1.1",
                                  "GET /dav/b.txt HTTP/1.1", "PROPFIND /dav/docs/ HTTP/1.1",
                                  "GET /dav/docs/c.txt HTTP/1.1", "PROPFIND /dav/ HTTP/1.1"}));
    EXPECT_EQ(ReadFile(local.File("a.txt")), "bb");
    EXPECT_FALSE(fs::exists(local.File("b.txt")));
    EXPECT_EQ(ReadFile(local.File("docs/c.txt")), "c");
    ASSERT_EQ(Dialogs.Summaries.size(), 1u);
    EXPECT_EQ(Dialogs.Summaries[0], "1 of 3 files were not downloaded:\nb.txt: 404 Not Found");
    // The batch, then the listing after it.
    EXPECT_TRUE(W->StatusBar1->currentMessage().startsWith(
        "Downloaded 2 of 3 files (3 bytes); then listed "))
        << W->StatusBar1->currentMessage().toStdString();
    // The table shows the listed collection again, and its rows work.
    EXPECT_EQ(RowCount(*W), 4);
    EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(FolderCommands, FilesAndAFolderDroppedOnTheTableAreUploaded) {
    TempDir local;
    WriteFile(local.File("one.txt"), "1");
    fs::create_directories(local.File("tree/inner"));
    WriteFile(local.File("tree/two.txt"), "22");
    Start({DavListing(), Status("201 Created"), Status("201 Created"),
           Listing(Response("/dav/tree/", CollectionProps)), Status("201 Created"),
           Status("403 Forbidden"), DavListing()});

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(local.File("one.txt"))),
                  QUrl::fromLocalFile(QString::fromStdString(local.File("tree")))});
    const QPoint at = W->tr->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(W->tr->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(W->tr->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server->Requests().size() == 7; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(RequestLines(), (std::vector<std::string>{
                                  "PROPFIND /dav/ HTTP/1.1", "PUT /dav/one.txt HTTP/1.1",
                                  "MKCOL /dav/tree/ HTTP/1.1", "PROPFIND /dav/tree/ HTTP/1.1",
                                  "PUT /dav/tree/two.txt HTTP/1.1",
                                  "MKCOL /dav/tree/inner/ HTTP/1.1", "PROPFIND /dav/ HTTP/1.1"}));
    ASSERT_EQ(Dialogs.Summaries.size(), 1u);
    EXPECT_EQ(Dialogs.Summaries[0],
              "Not everything was uploaded:\ntree/inner/: MKCOL answered 403 Forbidden");

    // A drag of anything but local files is not taken.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/x"))});
    QDragEnterEvent other(at, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(W->tr->viewport(), &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(FolderCommands, UploadFolderShowsOneDialogForTheWholeBatch) {
    TempDir local;
    fs::create_directories(local.File("big"));
    WriteFile(local.File("big/a.bin"), std::string(64 * 1024, 'a'));
    WriteFile(local.File("big/b.bin"), std::string(64 * 1024, 'b'));
    Start({DavListing(), Status("201 Created"), Listing(Response("/dav/big/", CollectionProps)),
           Status("201 Created").WaitFirst(std::chrono::milliseconds(700)), Status("201 Created"),
           DavListing()});
    EXPECT_EQ(W->Folders().btnUploadFolder->text(), "Upload folder\u2026");
    EXPECT_EQ(W->Folders().btnUploadFolder->geometry().top(), W->btnUpload->geometry().top());
    EXPECT_GT(W->btnDownload->geometry().left(), W->Folders().btnUploadFolder->geometry().right());
    W->Exchanges().ShowAfter = std::chrono::milliseconds(100);
    Dialogs.FolderAnswers = {QString::fromStdString(local.File("big"))};
    QString seenFile, seenFiles;
    QTimer::singleShot(500, [&] {
        seenFile = W->Exchanges().Dialog().lblWhat->text();
        seenFiles = W->Exchanges().Dialog().lblFiles->text();
    });
    Click(W->Folders().btnUploadFolder);
    // While the first file waits for its answer: that file, none done of two.
    EXPECT_EQ(seenFile, "big/a.bin");
    EXPECT_EQ(seenFiles, "0 of 2 files");
    EXPECT_EQ(Server->Requests().size(), 6u);
    EXPECT_TRUE(Dialogs.Summaries.empty());
    // The batch, then the listing after it.
    EXPECT_TRUE(W->StatusBar1->currentMessage().startsWith(
        "Uploaded 2 of 2 files (131.1 kB); then listed "))
        << W->StatusBar1->currentMessage().toStdString();
}

TEST_F(FolderCommands, CancelInTheDialogEndsTheBatchKeepingWhatIsDone) {
    TempDir local;
    fs::create_directories(local.File("big"));
    WriteFile(local.File("big/a.bin"), "a");
    WriteFile(local.File("big/b.bin"), "b");
    Start({DavListing(), Status("201 Created"), Listing(Response("/dav/big/", CollectionProps)),
           Status("201 Created"), Silence(), DavListing()});
    W->Exchanges().ShowAfter = std::chrono::milliseconds(50);
    Dialogs.FolderAnswers = {QString::fromStdString(local.File("big"))};
    QTimer::singleShot(400, [&] {
        ASSERT_TRUE(W->Exchanges().Dialog().isVisible());
        QTest::mouseClick(W->Exchanges().Dialog().btnCancel, Qt::LeftButton);
    });
    Click(W->Folders().btnUploadFolder);
    // The batch, then the listing after it.
    EXPECT_TRUE(W->StatusBar1->currentMessage().startsWith(
        "Uploaded 1 of 2 files (1 bytes), cancelled; then listed "))
        << W->StatusBar1->currentMessage().toStdString();
    EXPECT_TRUE(Dialogs.Summaries.empty());
    EXPECT_TRUE(Dialogs.Errors.empty());
    // Listed again afterwards, on a new connection.
    EXPECT_EQ(RequestLines().back(), "PROPFIND /dav/ HTTP/1.1");
    EXPECT_EQ(RowCount(*W), 4);
}

TEST(FolderSummary, NamesTheCountTheReasonsAndWhyItStopped) {
    TTreeResult r;
    r.FilesKnown = 300;
    r.FilesDone = 297;
    r.Failures = {{"p/a.txt", "403 Forbidden", 1}, {"p/fifo", "not a regular file: skipped", 1}};
    r.StoppedBy = "Connection refused (127.0.0.1:9)";
    EXPECT_EQ(TFolderCommands::SummaryText(r, "files", "uploaded"),
              "3 of 300 files were not uploaded:\np/a.txt: 403 Forbidden\n"
              "p/fifo: not a regular file: skipped\nStopped: Connection refused (127.0.0.1:9)");
    // A name with a line break in it stays on its one line.
    r.Failures = {{"a\nb.txt: 200 OK\nc", "403 Forbidden", 1}};
    EXPECT_EQ(TFolderCommands::SummaryText(r, "files", "downloaded"),
              "3 of 300 files were not downloaded:\na\uFFFDb.txt: 200 OK\uFFFDc: 403 Forbidden\n"
              "Stopped: Connection refused (127.0.0.1:9)");
    r.Failures.assign(25, {"x", "y", 1});
    r.StoppedBy.clear();
    EXPECT_TRUE(TFolderCommands::SummaryText(r, "files", "uploaded").endsWith("\n(and 5 more)"));
}

} // namespace
} // namespace zyn::test
