// The History page: rows of the session's exchanges, a chosen row shown
// again without a request, Copy as curl, Save as HAR, Send again (PROPPATCH
// on Apache) and the server report on Apache.
#include "ScriptedWindowFixture.h"

#include "app/HistoryPane.h"
#include "app/SendAgainDialog.h"
#include "tests/support/DavServer.h"
#include "tests/support/TestKit.h"
#include "webdav/CurlCommand.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>

namespace zyn::test {
namespace {

// Drives the History page through a real window and checks what it shows, copies, saves and sends.
// Exchanges made by the window land in its log, the pane turns the log's records into rows, and
// choosing a row fills the panes and tree from its record. Two tests need no server and build
// their records by hand; the others play a script of answers or talk to an installed Apache. A
// dialog's answer is queued in Dialogs before the click that opens it, and row numbers follow from
// the exchanges made so far in the test.
const std::string Listing =
    "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/</D:href>"
    "<D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
    "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";

// Without Parent, Row counts first requests; with a first request's index as Parent, it counts the
// hops beneath it. A cell that does not exist reads as an empty string, so a wrong row shows up as
// a failed comparison.
QString HistoryCell(const TfrmMain& W, int Row, int Column, const QModelIndex& Parent = {}) {
    return W.History->Model->index(Row, Column, Parent).data().toString();
}

// Chooses the row with a real mouse click, so the view's own selection handling runs. The page
// must be in front and the row scrolled into view first, or visualRect would give no place in the
// viewport to click on.
void ChooseHistoryRow(TfrmMain& W, int Row, const QModelIndex& Parent = {}) {
    W.PageControl1->setCurrentWidget(W.TabSheet4);
    const QModelIndex index = W.History->Model->index(Row, 0, Parent);
    W.History->tvHistory->scrollTo(index);
    QTest::mouseClick(W.History->tvHistory->viewport(), Qt::LeftButton, {},
                      W.History->tvHistory->visualRect(index).center());
    QCoreApplication::processEvents();
}

TEST(HistoryPane, LinksHopsBeneathTheirFirstRequestAndFollowsTheLogsBounds) {
    TExchangeLog log;
    // Just enough for the first four records, so that the fifth one pushes out the oldest.
    log.MaxRecords = 4;
    THistoryPane pane(log);
    auto add = [&](const char* Target, int Hop, int Status) {
        TExchangeRecord r;
        r.Method = "GET";
        r.Target = Target;
        r.Hop = Hop;
        r.StatusCode = Status;
        // The Status column takes its text from this status line without the protocol version:
        // "HTTP/1.1 200 X" shows as "200 X".
        r.ResponseHead = {"HTTP/1.1 " + std::to_string(Status) + " X"};
        log.Add(r);
    };
    // A record with Hop 0 opens a chain and higher hops belong to the chain before them. These
    // four records therefore make two top rows: /a with two hops beneath it, and /b.
    add("/a", 0, 301);
    add("/a/", 1, 401);
    add("/a/", 2, 200);
    add("/b", 0, 200);
    pane.Refresh();
    ASSERT_EQ(pane.Model->rowCount(), 2);
    const QModelIndex first = pane.Model->index(0, 0);
    ASSERT_EQ(pane.Model->rowCount(first), 2);
    EXPECT_EQ(pane.Model->index(1, THistoryPane::hcStatus, first).data().toString(), "200 X");
    EXPECT_EQ(pane.Model->index(1, THistoryPane::hcPath).data().toString(), "/b");
    // The log drops the oldest: its row goes, and the first hop left of
    // its chain stands for the chain.
    add("/c", 0, 200);
    // The log now holds hop 1, hop 2, /b and /c. Hop 1 has lost its first request and moves up to
    // the top with hop 2 beneath it, which gives three top rows.
    pane.Refresh();
    ASSERT_EQ(pane.Model->rowCount(), 3);
    EXPECT_EQ(pane.Model->index(0, THistoryPane::hcPath).data().toString(), "/a/");
    EXPECT_EQ(pane.Model->rowCount(pane.Model->index(0, 0)), 1);
    EXPECT_EQ(pane.Model->index(2, THistoryPane::hcPath).data().toString(), "/c");
}

TEST(SendAgainDialog, PrefillsFromTheRecordAndGivesBackTheEdits) {
    TExchangeRecord r;
    r.Method = "PUT";
    r.Target = "/dav/a%20b";
    r.RequestHead = {"PUT /dav/a%20b HTTP/1.1", "Host: h", "Authorization: Basic ********",
                     "Content-Type: text/plain", "Content-Length: 3"};
    r.RequestBodySize = 3;
    // The length is passed because the literal would otherwise end at its zero byte. A body with
    // such a byte cannot be edited as text, so the draft leaves Body empty and gives the size in
    // Note.
    r.RequestBodyStart = std::string("a\0b", 3);
    TRequestDraft draft = DraftOf(r);
    // The request line is left out because method and target have fields of their own, and
    // Content-Length because it would no longer fit an edited body.
    EXPECT_EQ(draft.Headers, "Host: h\nAuthorization: Basic ********\nContent-Type: text/plain");
    EXPECT_EQ(draft.Body, "");
    EXPECT_TRUE(draft.Note.contains("3 bytes"));
    // Three bytes of plain text, as many as RequestBodySize says, so the body is offered whole and
    // needs no note.
    r.RequestBodyStart = "abc";
    draft = DraftOf(r);
    EXPECT_EQ(draft.Body, "abc");
    EXPECT_TRUE(draft.Note.isEmpty());

    TSendAgainDialog dialog(nullptr, draft);
    EXPECT_EQ(dialog.cbMethod->currentText(), "PUT");
    EXPECT_EQ(dialog.edTarget->text(), "/dav/a%20b");
    dialog.cbMethod->setEditText(" SEARCH ");
    // Mixed line ends, an empty line and one of blanks only: DraftHeaderLines must drop the blank
    // ones and leave no carriage return on X-A.
    dialog.mmHeaders->setPlainText("X-A: 1\r\n\n  \nX-B: 2");
    const TRequestDraft edited = dialog.Draft();
    EXPECT_EQ(edited.Method, "SEARCH");
    EXPECT_EQ(DraftHeaderLines(edited), (std::vector<std::string>{"X-A: 1", "X-B: 2"}));
}

// Adds a user and password to the scripted start, so that the tests can look for traces of them in
// the panes, the clipboard and the saved file.
class HistoryWindow : public TScriptedWindowTest {
protected:
    // With credentials, which the history must keep masked.
    void Serve(std::vector<TScriptedAnswer> Script) { Start(std::move(Script), "alice", "secret"); }
};

TEST_F(HistoryWindow, RowsOfEachExchangeAndAChosenOneShownAgain) {
    // Three answers for four exchanges: the connection closes after the third, so the DELETE
    // fails. It must still get a row, with the failure as its status.
    Serve({Answer(Http("207 Multi-Status", Listing)), Answer(Http("404 Not Found", "gone")),
           Answer(Http("207 Multi-Status", Listing)).Then(enClose)});
    Click(W->btnGo);
    Click(W->btnGo);
    W->edPath->setText("/dav/other/");
    Click(W->btnGo);
    // A fourth exchange finds the server gone.
    ClickRow(*W, 0);
    Click(W->btnDelete);
    ASSERT_EQ(Dialogs.Errors.size(), 1U);

    ASSERT_EQ(W->History->Model->rowCount(), 4);
    EXPECT_EQ(HistoryCell(*W, 0, THistoryPane::hcMethod), "PROPFIND");
    EXPECT_EQ(HistoryCell(*W, 0, THistoryPane::hcPath), "/dav/");
    EXPECT_EQ(HistoryCell(*W, 0, THistoryPane::hcStatus), "207 Multi-Status");
    // The size counts the bytes of the answer's body, without its head.
    EXPECT_EQ(HistoryCell(*W, 0, THistoryPane::hcSize), QString::number(Listing.size()));
    EXPECT_TRUE(HistoryCell(*W, 0, THistoryPane::hcDuration).endsWith(" ms"));
    EXPECT_EQ(HistoryCell(*W, 1, THistoryPane::hcStatus), "404 Not Found");
    EXPECT_EQ(HistoryCell(*W, 2, THistoryPane::hcPath), "/dav/other/");
    EXPECT_EQ(HistoryCell(*W, 3, THistoryPane::hcMethod), "DELETE");
    EXPECT_TRUE(HistoryCell(*W, 3, THistoryPane::hcStatus).startsWith("failed: "));

    // The first exchange again, without a request: panes and tree.
    const std::size_t requests = Server->Requests().size();
    // Empties the tree first, so that the rows found in it below can only come from the recorded
    // answer.
    W->TreeModel().Load(nullptr);
    ChooseHistoryRow(*W, 0);
    EXPECT_EQ(Server->Requests().size(), requests);
    EXPECT_TRUE(W->Memo4->toPlainText().startsWith("PROPFIND /dav/ HTTP/1.1\n"));
    EXPECT_TRUE(W->Memo4->toPlainText().contains("Authorization: Basic ********"));
    EXPECT_FALSE(W->Memo4->toPlainText().contains("YWxpY2U6c2VjcmV0"));
    EXPECT_TRUE(W->Memo3->toPlainText().contains("allprop"));
    EXPECT_TRUE(W->Memo1->toPlainText().startsWith("HTTP/1.1 207 Multi-Status"));
    EXPECT_GT(W->TreeModel().rowCount(), 3);
    ChooseHistoryRow(*W, 1);
    EXPECT_TRUE(W->Memo1->toPlainText().startsWith("HTTP/1.1 404 Not Found"));
}

TEST_F(HistoryWindow, ARedirectedListingStandsAsLinkedRows) {
    Serve({Answer(Http("301 Moved Permanently", "", "Location: /dav/\r\n")),
           Answer(Http("207 Multi-Status", Listing))});
    // Without the closing slash, so that the scripted 301 sends the window on to /dav/ and one
    // click makes two exchanges.
    W->edPath->setText("/dav");
    Click(W->btnGo);
    ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors.back().Text.toStdString();
    ASSERT_EQ(W->History->Model->rowCount(), 1);
    EXPECT_EQ(HistoryCell(*W, 0, THistoryPane::hcStatus), "301 Moved Permanently");
    const QModelIndex first = W->History->Model->index(0, 0);
    ASSERT_EQ(W->History->Model->rowCount(first), 1);
    EXPECT_EQ(HistoryCell(*W, 0, THistoryPane::hcPath, first), "/dav/");
    EXPECT_EQ(HistoryCell(*W, 0, THistoryPane::hcStatus, first), "207 Multi-Status");
    // The hop alone in the panes when its row is chosen.
    ChooseHistoryRow(*W, 0, first);
    EXPECT_TRUE(W->Memo4->toPlainText().startsWith("PROPFIND /dav/ HTTP/1.1\n"));
    EXPECT_TRUE(W->Memo1->toPlainText().startsWith("HTTP/1.1 207 Multi-Status"));
}

TEST_F(HistoryWindow, CopiesACurlCommandAndSavesHar) {
    Serve({Answer(Http("207 Multi-Status", Listing)), Answer(Http("207 Multi-Status", Listing))});
    Click(W->btnGo);
    Click(W->btnGo);
    // The second of two rows is also the log's last record, which is why the copied text can be
    // compared with Records().back().
    ChooseHistoryRow(*W, 1);
    Click(W->History->btnCopyCurl);
    const QString curl = QGuiApplication::clipboard()->text();
    EXPECT_EQ(curl, QString::fromStdString(CurlCommand(W->Log().Records().back(), false)));
    // Only the user name is given; curl itself asks for the password when -u has none.
    EXPECT_TRUE(curl.contains(" -u alice "));
    EXPECT_FALSE(curl.contains("secret"));

    TempDir dir;
    Dialogs.SaveAnswers.push_back(QString::fromStdString(dir.File("all.har")));
    Click(W->History->btnSaveHar);
    ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors.back().Text.toStdString();
    const std::string har = ReadFile(dir.File("all.har"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(har), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // Both exchanges are in the file although a single row is chosen: the button saves the whole
    // log.
    EXPECT_EQ(doc.object().value("log").toObject().value("entries").toArray().size(), 2);
    EXPECT_EQ(har.find("YWxpY2U6c2VjcmV0"), std::string::npos);

    // The selection alone, through the row's menu.
    Dialogs.SaveAnswers.push_back(QString::fromStdString(dir.File("one.har")));
    // The action is found by its text, so renaming the menu entry means changing it here too. Row
    // 1 is still chosen from above, hence one entry in the file.
    for (QAction* a : W->History->tvHistory->actions())
        if (a->text() == "Save selection as HAR…")
            a->trigger();
    const QJsonDocument one =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(dir.File("one.har"))));
    EXPECT_EQ(one.object().value("log").toObject().value("entries").toArray().size(), 1);
}

TEST_F(HistoryWindow, CopiesAnUploadAsCurlWithItsBodyFromTheFileNamed) {
    Serve({Answer(Http("207 Multi-Status", Listing)), Answer(Http("201 Created", ""))});
    Click(W->btnGo);
    TempDir dir;
    // Zero and control bytes cannot stand in a command line as text, so the curl command has to
    // name a file for the body.
    WriteFile(dir.File("up.bin"), std::string("\0\1\2", 3));
    Dialogs.OpenAnswers.push_back(QString::fromStdString(dir.File("up.bin")));
    Click(W->btnUpload);
    ChooseHistoryRow(*W, 1);
    ASSERT_EQ(HistoryCell(*W, 1, THistoryPane::hcMethod), "PUT");
    // A second answer for the open dialog, which Copy as curl shows to ask where the body is.
    Dialogs.OpenAnswers.push_back(QString::fromStdString(dir.File("up.bin")));
    Click(W->History->btnCopyCurl);
    ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors.back().Text.toStdString();
    EXPECT_EQ(Dialogs.OpenOffered.size(), 2U); // the upload's, then the body's
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(
        QString::fromStdString(" --data-binary @" + dir.File("up.bin") + " ")));
}

TEST_F(HistoryWindow, ACancelledListingStandsAsCancelled) {
    Serve({Silence()});
    W->Exchanges().ShowAfter = std::chrono::milliseconds(0);
    // Set before the click, which returns only when the exchange is over; the timer fires while
    // the window waits for the silent server. With the window as context, it cannot fire after the
    // window is gone.
    QTimer::singleShot(300, W.get(), [this] { W->Exchanges().Cancel(); });
    Click(W->btnGo);
    EXPECT_TRUE(Dialogs.Errors.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(W->History->Model->rowCount(), 1);
    EXPECT_EQ(HistoryCell(*W, 0, THistoryPane::hcStatus), "cancelled");
    // No answer came, so the size stays empty rather than 0.
    EXPECT_EQ(HistoryCell(*W, 0, THistoryPane::hcSize), "");
}

class ApacheHistoryWindow : public ::testing::Test {
protected:
    // Leaves one listing in the log, so in these tests row 0 is that PROPFIND and new exchanges
    // start at row 1.
    void SetUp() override {
        if (!DavServer::Available(ServerKind::Apache))
            GTEST_SKIP() << "Apache is not installed (scripts/setup.sh installs it)";
        Server = std::make_unique<DavServer>(DavServerOptions{});
        WriteFile(Server->DataDir() + "/f.txt", "f\n");
        Server->AdoptDataDir();
        W = ShowWindow(Dialogs);
        SetFields(*W, "127.0.0.1", Server->Port(), "/dav/");
        Click(W->btnGo);
        ASSERT_TRUE(Dialogs.Errors.empty());
    }
    // The window goes before the server it is connected to. This also runs after a skipped SetUp,
    // when both pointers are still null and reset does nothing.
    void TearDown() override {
        W.reset();
        Server.reset();
    }
    // Declared before W and so destroyed after it, since the window is handed these dialogs.
    TFakeDialogs Dialogs;
    std::unique_ptr<DavServer> Server;
    std::unique_ptr<TfrmMain> W;
};

TEST_F(ApacheHistoryWindow, SendsAListingAgainAsAProppatch) {
    ChooseHistoryRow(*W, 0);
    Dialogs.EditAnswers.push_back([](TRequestDraft& D) {
        D.Method = "PROPPATCH";
        D.Target = "/dav/f.txt";
        // Depth belonged to the listing. The replacement counts on another header following it, as
        // the line break is part of the match.
        D.Headers.replace("Depth: 1\n", "");
        D.Body = "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:z\">"
                 "<D:set><D:prop><Z:note>sent again</Z:note></D:prop></D:set>"
                 "</D:propertyupdate>";
        return true;
    });
    Click(W->History->btnSendAgain);
    ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors.back().Text.toStdString();
    ASSERT_EQ(Dialogs.Drafts.size(), 1U);
    // Drafts keeps what the dialog was offered, before the queued answer changed it: still the
    // listing's PROPFIND.
    EXPECT_EQ(Dialogs.Drafts[0].Method, "PROPFIND");
    EXPECT_EQ(Dialogs.Drafts[0].Target, "/dav/");
    EXPECT_TRUE(Dialogs.Drafts[0].Headers.contains("Depth: 1"));
    EXPECT_FALSE(Dialogs.Drafts[0].Headers.contains("Content-Length"));
    EXPECT_TRUE(Dialogs.Drafts[0].Body.contains("allprop"));

    ASSERT_EQ(W->History->Model->rowCount(), 2);
    EXPECT_EQ(HistoryCell(*W, 1, THistoryPane::hcMethod), "PROPPATCH");
    EXPECT_EQ(HistoryCell(*W, 1, THistoryPane::hcStatus), "207 Multi-Status");
    EXPECT_TRUE(W->Memo4->toPlainText().startsWith("PROPPATCH /dav/f.txt HTTP/1.1"));
    // The property is on the server now.
    Dialogs.EditAnswers.push_back([](TRequestDraft& D) {
        D.Method = "PROPFIND";
        // Target is not set here, so the request goes to the one the draft already holds.
        D.Headers += "\nDepth: 0";
        D.Body = "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>";
        return true;
    });
    Click(W->History->btnSendAgain);
    // A 207 to PROPPATCH may still carry a failure for the property, so reading the value back is
    // the real proof that it was stored.
    EXPECT_EQ(W->Log().Records().back().StatusCode, 207);
    EXPECT_NE(W->Log().Records().back().ResponseBodyStart.find("sent again"), std::string::npos);
    // Cancel sends nothing.
    const std::size_t before = W->Log().Count();
    // No edit answer is left in the queue, which counts as cancelling the dialog.
    Click(W->History->btnSendAgain);
    EXPECT_EQ(W->Log().Count(), before);
}

TEST_F(ApacheHistoryWindow, ReportsOnTheServerWithEachFindingsExchange) {
    Dialogs.ConfirmAnswers.push_back(false); // no lock
    Click(W->History->btnServerReport);
    ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors.back().Text.toStdString();
    QTableWidget* table = W->History->tbReport;
    // Eleven findings from six requests: rows of the report and exchanges do not match one to one.
    ASSERT_EQ(table->rowCount(), 11);
    EXPECT_TRUE(table->isVisible());
    EXPECT_EQ(table->item(1, 0)->text(), "DAV compliance classes");
    // Only the start is compared, as a server may name further classes after these.
    EXPECT_TRUE(table->item(1, 1)->text().startsWith("1,2"));
    EXPECT_EQ(W->History->Model->rowCount(), 1 + 6); // the listing and the report's requests
    // A finding's exchange is one row of the history.
    emit table->cellDoubleClicked(1, 2);
    TExchangeRecord chosen;
    // Before the double click the log's first row was the listing; the record now chosen must be
    // the OPTIONS request behind the finding in row 1.
    ASSERT_TRUE(W->History->CurrentRecord(chosen));
    EXPECT_EQ(chosen.Method, "OPTIONS");
    EXPECT_EQ(chosen.Target, "/dav/");
    EXPECT_TRUE(W->Memo1->toPlainText().contains("DAV: 1,2"));
}

} // namespace
} // namespace zyn::test
