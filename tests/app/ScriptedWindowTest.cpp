// The window against a scripted server on 127.0.0.1: exact requests, failed
// and refused exchanges, the masked credentials, rows left by a listing that
// failed part-way, and the connection closed with the window.
#include "ScriptedWindowFixture.h"

#include "app/DateText.h"
#include "app/ExchangeRunner.h"
#include "app/ProgressDialog.h"
#include "app/XmlTreeModel.h"
#include "platform/TcpClient.h"
#include "tests/support/TestKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zyn::test {
namespace {

// The Content-Type line of the 207 answers.
const std::string XmlType = "Content-Type: text/xml; charset=\"utf-8\"\r\n";

// The listing of /dav/: the collection itself, a sub-collection, a file with
// its length and a file the server gave no length for.
std::string DavListing() {
    return MultiStatus(
        Response("/dav/", CollectionProps) + Response("/dav/docs/", CollectionProps) +
        Response("/dav/a%20b.txt",
                 "<D:getcontentlength>512</D:getcontentlength><D:getcontenttype>text/plain"
                 "</D:getcontenttype><D:resourcetype/>") +
        Response("/dav/nolen.txt", "<D:resourcetype/>"));
}

TScriptedAnswer Listing() {
    return Answer(Http("207 Multi-Status", DavListing(), XmlType));
}
TScriptedAnswer Plain(const std::string& Status) {
    return Answer(Http(Status, ""));
}

QString PaneLine(QPlainTextEdit* Pane, int Line) {
    return Pane->toPlainText().split(u'\n').value(Line);
}

using ScriptedWindow = TScriptedWindowTest;

TEST_F(ScriptedWindow, GetListFillsPanesTreeAndTable) {
    Start({Listing()});
    Click(W->btnGo);
    ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors[0].Text.toStdString();

    EXPECT_EQ(PaneLine(W->Memo4, 0), "PROPFIND /dav/ HTTP/1.1");
    EXPECT_TRUE(W->Memo4->toPlainText().contains("Depth: 1"));
    EXPECT_TRUE(W->Memo4->toPlainText().endsWith("Content-Length: 97"));
    // The 97-byte body, rewound before it is shown, its CR LF as line breaks.
    EXPECT_EQ(W->Memo3->toPlainText(),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
              "<D:propfind xmlns:D=\"DAV:\">\n<D:allprop/>\n</D:propfind>");
    EXPECT_EQ(PaneLine(W->Memo1, 0), "HTTP/1.1 207 Multi-Status");
    EXPECT_EQ(W->Memo2->toPlainText(), QString::fromStdString(DavListing()));

    // The tree: the reader's root alone at the top, everything expanded.
    EXPECT_EQ(W->TreeModel().Depth(0), 0);
    ExpectTreeShows(W->TreeModel(), *ReadAnswerBody(W->Dav())->FRoot);
    EXPECT_GT(W->TreeModel().NodeCount(), 4 * 5);

    EXPECT_EQ(Names(*W), (std::vector<QString>{".", "docs", "a b.txt", "nolen.txt"}));
    const int file = RowNamed(*W, "a b.txt");
    EXPECT_EQ(Cell(*W, file, TResourceTableModel::colType), "");
    EXPECT_EQ(Cell(*W, file, TResourceTableModel::colSize), "512");
    EXPECT_EQ(Cell(*W, file, TResourceTableModel::colResource), "/dav/a%20b.txt");
    EXPECT_EQ(Cell(*W, file, TResourceTableModel::colHRef), "/dav/a%20b.txt");
    EXPECT_EQ(Cell(*W, file, TResourceTableModel::colStatus), "OK");
    EXPECT_EQ(Cell(*W, file, TResourceTableModel::colCreated), DateTimeText(-1));
    EXPECT_EQ(Cell(*W, RowNamed(*W, "nolen.txt"), TResourceTableModel::colSize), "-1");
    EXPECT_EQ(Cell(*W, RowNamed(*W, "docs"), TResourceTableModel::colType), "Dir");
    EXPECT_EQ(Cell(*W, RowNamed(*W, "docs"), TResourceTableModel::colSize), "");
    EXPECT_EQ(SelectedRow(*W), -1); // a listing leaves no row chosen
}

TEST_F(ScriptedWindow, AnswerOtherThan207EmptiesTheTableAndShowsItsBodyAsTree) {
    const std::string page = "<html><head><title>404 Not Found</title></head>"
                             "<body><h1>Not Found</h1></body></html>";
    Start({Listing(), Answer(Http("404 Not Found", page, "Content-Type: text/html\r\n"))});
    Click(W->btnGo);
    ASSERT_EQ(RowCount(*W), 4);
    W->edPath->setText("/dav/missing/");
    Click(W->btnGo);
    EXPECT_TRUE(Dialogs.Errors.empty());
    EXPECT_EQ(RowCount(*W), 0);
    EXPECT_EQ(PaneLine(W->Memo1, 0), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(W->Memo2->toPlainText(), QString::fromStdString(page));
    ExpectTreeShows(W->TreeModel(), *ReadAnswerBody(W->Dav())->FRoot);
    EXPECT_GT(W->TreeModel().NodeCount(), 3); // the error page's elements
    EXPECT_EQ(W->StatusBar1->currentMessage(), "404 Not Found: the server has no /dav/missing/");
}

TEST_F(ScriptedWindow, PortWithALetterStopsBeforeAnyConnection) {
    Start({Listing()});
    W->edUser->setText("bob");
    W->edPort->setText("8o");
    Click(W->btnGo);
    ASSERT_EQ(Dialogs.Errors.size(), 1u);
    // The box names the field; its title is the window's.
    EXPECT_EQ(Dialogs.Errors[0].Text, "Port: '8o' is not a valid integer value.");
    EXPECT_EQ(Dialogs.Errors[0].Title, "WebDav 1.0 demo - Zyncomponents");
    EXPECT_EQ(Server->Connections(), 0);
    // Host and user reached the client (and the path went back to "/"); port and path did not.
    EXPECT_EQ(W->Dav().FHost, "127.0.0.1");
    EXPECT_EQ(W->Dav().FUser, "bob");
    EXPECT_EQ(W->Dav().FPort, 80);
    EXPECT_EQ(W->Dav().GetPath(), "/");
    EXPECT_TRUE(W->Memo4->toPlainText().isEmpty());
}

TEST_F(ScriptedWindow, RefusedConnectionShowsAnErrorAndTheWindowGoesOn) {
    Start({Listing()});
    W->edPort->setText(QString::number(ClosedPort()));
    Click(W->btnGo);
    ASSERT_EQ(Dialogs.Errors.size(), 1u);
    EXPECT_FALSE(Dialogs.Errors[0].Text.isEmpty());
    EXPECT_EQ(RowCount(*W), 0);

    W->edPort->setText(QString::number(Server->Port()));
    Click(W->btnGo);
    EXPECT_EQ(Dialogs.Errors.size(), 1u);
    EXPECT_EQ(RowCount(*W), 4);
}

TEST_F(ScriptedWindow, CredentialsAreSentButMaskedInThePane) {
    Start({Listing()});
    SetFields(*W, "127.0.0.1", Server->Port(), "/dav/", "alice", "secret");
    Click(W->btnGo);
    ASSERT_TRUE(Server->WaitForRequests(1));
    EXPECT_NE(Server->Requests()[0].find("\r\nAuthorization: Basic YWxpY2U6c2VjcmV0\r\n"),
              std::string::npos);
    const QString shown = W->Memo4->toPlainText();
    EXPECT_TRUE(shown.contains("\nAuthorization: Basic ********\n")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("YWxpY2U6c2VjcmV0"));
    // The client's own buffer keeps the line as sent.
    bool sent = false;
    for (const std::string& line : W->Dav().FRequestHeaders)
        sent |= line == "Authorization: Basic YWxpY2U6c2VjcmV0";
    EXPECT_TRUE(sent);
}

TEST_F(ScriptedWindow, LockShowsTheLockBodyItSent) {
    Start({Listing(), Plain("200 OK")});
    Click(W->btnGo);
    ClickRow(*W, RowNamed(*W, "a b.txt"));
    Click(W->btnLOCK);
    ASSERT_TRUE(Server->WaitForRequests(2));
    EXPECT_EQ(FirstLine(Server->Requests()[1]), "LOCK /dav/a%20b.txt HTTP/1.1");
    EXPECT_EQ(PaneLine(W->Memo4, 0), "LOCK /dav/a%20b.txt HTTP/1.1");
    const QString body = W->Memo3->toPlainText();
    EXPECT_TRUE(body.contains("<D:lockscope><D:exclusive/></D:lockscope>")) << body.toStdString();
    EXPECT_TRUE(body.contains("<D:locktype><D:write/></D:locktype>"));
    EXPECT_TRUE(body.contains("<D:owner>My Lock</D:owner>"));
    EXPECT_EQ(PaneLine(W->Memo1, 0), "HTTP/1.1 200 OK");
}

TEST_F(ScriptedWindow, ListingThatFailsPartWayKeepsTheViewsAndRefusesTheirRows) {
    // The second listing's third response carries a length that is no number.
    const std::string broken = MultiStatus(
        Response("/dav/", CollectionProps) + Response("/dav/x.txt", "<D:resourcetype/>") +
        Response("/dav/bad.txt", "<D:getcontentlength>lots</D:getcontentlength>"));
    Start({Listing(), Answer(Http("207 Multi-Status", broken, XmlType))});
    Click(W->btnGo);
    ASSERT_EQ(RowCount(*W), 4);
    const std::vector<std::string> treeBefore = TreeLabels(W->TreeModel());
    const QString paneBefore = W->Memo2->toPlainText();

    Click(W->btnGo);
    ASSERT_EQ(Dialogs.Errors.size(), 1u);
    EXPECT_EQ(Dialogs.Errors[0].Text, "'lots' is not a valid integer value.");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // no busy cursor left behind
    // The rows, the tree and the panes of the listing before stay on screen and readable.
    EXPECT_EQ(Names(*W), (std::vector<QString>{".", "docs", "a b.txt", "nolen.txt"}));
    EXPECT_EQ(TreeLabels(W->TreeModel()), treeBefore);
    W->PageControl1->setCurrentWidget(W->TabSheet1);
    W->tv->viewport()->repaint();
    EXPECT_EQ(W->Memo2->toPlainText(), paneBefore);
    W->tr->viewport()->repaint();

    // The manager now holds other records at those indices: no command acts on them.
    for (const QString& name :
         {QStringLiteral("."), QStringLiteral("docs"), QStringLiteral("a b.txt")}) {
        ClickRow(*W, RowNamed(*W, name));
        Click(W->btnDelete);
        Click(W->btnLOCK);
        Click(W->btnDownload);
        DoubleClickRow(*W, RowNamed(*W, name));
    }
    EXPECT_EQ(Server->Requests().size(), 2u);
    EXPECT_EQ(Dialogs.DialogsShown(), 0);
    EXPECT_EQ(Dialogs.Errors.size(), 1u);
}

// After the user changed the TLS box or the address, a command other than
// "Get list" would run on the old connection with the old settings: it
// drops the connection and says so, and sends nothing, until the fields
// name the listed place again or "Get list" runs.
TEST_F(ScriptedWindow, ChangedAddressOrTlsStopsCommandsUntilGetList) {
    Start({Listing(), Plain("204 No Content"), Listing(), Plain("204 No Content")});
    Click(W->btnGo);
    ASSERT_EQ(RowCount(*W), 4);
    const QString port = W->edPort->text();
    const std::string notConnected =
        "Not connected: the address or the TLS choice changed since the last \"Get list\"";
    struct TCase {
        const char* Name;
        std::function<void()> Change;
    };
    const TCase cases[] = {
        {"TLS box", [&] { W->cbTLS->setChecked(true); }},
        {"host", [&] { W->edHost->setEditText(QStringLiteral("localhost")); }},
        {"port", [&] { W->edPort->setText(QStringLiteral("1")); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs.Errors.clear();
        c.Change();
        ClickRow(*W, RowNamed(*W, "a b.txt"));
        Click(W->btnDelete);
        ASSERT_EQ(Dialogs.Errors.size(), 1u);
        EXPECT_EQ(Dialogs.Errors[0].Text.toStdString(), notConnected);
        EXPECT_FALSE(W->Dav().Client().Connected());
        EXPECT_EQ(Server->Requests().size(), 1u);
        // Back to the listed place, the command runs.
        W->cbTLS->setChecked(false);
        W->edHost->setEditText(QStringLiteral("127.0.0.1"));
        W->edPort->setText(port);
    }
    // Several rows at once, the same.
    W->cbTLS->setChecked(true);
    W->tr->selectAll();
    Dialogs.ConfirmAnswers = {true};
    Click(W->btnDelete);
    ASSERT_EQ(Dialogs.Errors.size(), 2u);
    EXPECT_EQ(Dialogs.Errors[1].Text.toStdString(), notConnected);
    EXPECT_EQ(Server->Requests().size(), 1u);
    W->cbTLS->setChecked(false);
    Dialogs.Errors.clear();

    ClickRow(*W, RowNamed(*W, "a b.txt"));
    Click(W->btnDelete);
    ASSERT_TRUE(Server->WaitForRequests(2));
    EXPECT_EQ(FirstLine(Server->Requests()[1]), "DELETE /dav/a%20b.txt HTTP/1.1");
    // After a change, "Get list" takes the fields as they stand.
    W->edPath->setText(QStringLiteral("/dav/"));
    Click(W->btnGo);
    ClickRow(*W, RowNamed(*W, "a b.txt"));
    Click(W->btnDelete);
    ASSERT_TRUE(Server->WaitForRequests(4));
    EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(ScriptedWindow, UploadBeforeAnyListingNeedsASelection) {
    Start({});
    Dialogs.OpenAnswers.push_back(QStringLiteral("/etc/hostname"));
    Click(W->btnUpload);
    ASSERT_EQ(Dialogs.Errors.size(), 1u);
    EXPECT_EQ(Dialogs.Errors[0].Text, "Select resource first.");
    EXPECT_EQ(Server->Connections(), 0);
    EXPECT_TRUE(W->Memo4->toPlainText().isEmpty());
    // The open dialog offers the file chosen last.
    Click(W->btnUpload);
    ASSERT_EQ(Dialogs.OpenOffered.size(), 2u);
    EXPECT_EQ(Dialogs.OpenOffered[1], "/etc/hostname");
}

TEST_F(ScriptedWindow, AutoRefreshListsOnceAfterACommand) {
    Start({Listing(), Plain("201 Created"), Listing()});
    Click(W->btnGo);
    W->cbAutoRefresh->setChecked(true);
    Dialogs.InputAnswers.push_back(QStringLiteral("new"));
    Click(W->btnMKcol);
    ASSERT_TRUE(Server->WaitForRequests(3));
    const auto requests = Server->Requests();
    EXPECT_EQ(FirstLine(requests[1]), "MKCOL /dav/new/ HTTP/1.1");
    EXPECT_EQ(FirstLine(requests[2]), "PROPFIND /dav/ HTTP/1.1");
    // The panes end on the listing's exchange.
    EXPECT_EQ(PaneLine(W->Memo4, 0), "PROPFIND /dav/ HTTP/1.1");
    EXPECT_EQ(PaneLine(W->Memo1, 0), "HTTP/1.1 207 Multi-Status");
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(ScriptedWindow, DoubleClickOnAFileSendsNothing) {
    Start({Listing()});
    Click(W->btnGo);
    DoubleClickRow(*W, RowNamed(*W, "a b.txt"));
    EXPECT_EQ(Server->Requests().size(), 1u);
    EXPECT_EQ(W->edPath->text(), "/dav/");
    EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(ScriptedWindow, ClosingTheWindowClosesTheConnection) {
    Server = std::make_unique<TScriptedServer>(std::vector<TScriptedAnswer>{Listing()});
    QPointer<TfrmMain> window = CreateMainWindow();
    EXPECT_EQ(frmMain, window.data());
    window->SetDialogs(&Dialogs);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    SetFields(*window, "127.0.0.1", Server->Port(), "/dav/");
    Click(window->btnGo);
    ASSERT_EQ(RowCount(*window), 4);
    ASSERT_FALSE(Server->WaitForIdle(std::chrono::milliseconds(100))); // still connected

    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_TRUE(Server->WaitForIdle());
}

// The status bar says after every exchange what it came to, in the user's
// terms: a listing, a refusal, an absent path, a refused connection, a
// cancel with the table kept, a download.
TEST_F(ScriptedWindow, StatusBarSaysWhatEachExchangeCameTo) {
    struct TCase {
        const char* Name;
        TScriptedAnswer Second; // the answer to the second "Get list"
        const char* User;
        bool Refused;   // the second listing goes to a port where nothing listens
        bool Cancelled; // the second listing is cancelled from its progress dialog
        const char* Status;
    };
    const TCase cases[] = {
        {"207", Listing(), "", false, false, "Listed 4 entries of /dav/ (207 Multi-Status)"},
        {"401 without a user", Plain("401 Unauthorized"), "", false, false,
         "401 Unauthorized: the server wants a user name and password"},
        {"401 with a user", Plain("401 Unauthorized"), "bob", false, false,
         "401 Unauthorized: the server did not accept the user name and password"},
        {"404", Plain("404 Not Found"), "", false, false, "404 Not Found: the server has no /dav/"},
        {"refused", Listing(), "", true, false, ""},
        {"cancelled", Silence(), "", false, true,
         "Cancelled: the table still shows the previous listing of /dav/"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Start({Listing(), c.Second});
        Click(W->btnGo);
        ASSERT_EQ(RowCount(*W), 4);
        W->edUser->setText(QString::fromLatin1(c.User));
        QString expected = QString::fromLatin1(c.Status);
        if (c.Refused) {
            const int port = ClosedPort();
            W->edPort->setText(QString::number(port));
            expected = QStringLiteral("Connection refused (127.0.0.1:%1): the table shows the "
                                      "previous listing of /dav/")
                           .arg(port);
        }
        if (c.Cancelled)
            QTimer::singleShot(600, [this] { W->Exchanges().Dialog().btnCancel->click(); });
        Click(W->btnGo);
        EXPECT_EQ(W->StatusBar1->currentMessage(), expected);
        TearDown();
    }
}

TEST_F(ScriptedWindow, StatusBarTellsADownloadAndTheListingAfterIt) {
    const std::string body(3000, 'x');
    Start({Listing(), Answer(Http("200 OK", body))});
    Click(W->btnGo);
    ClickRow(*W, RowNamed(*W, "a b.txt"));
    QTemporaryDir dir;
    Dialogs.SaveAnswers.push_back(dir.filePath("a b.txt"));
    Click(W->btnDownload);
    const QString status = W->StatusBar1->currentMessage();
    EXPECT_TRUE(status.startsWith("Downloaded a b.txt (3.0 kB in ")) << status.toStdString();
    EXPECT_TRUE(status.endsWith(" s)")) << status.toStdString();

    // With "Auto refresh" the line tells the command, then its listing.
    W->cbAutoRefresh->setChecked(true);
    ClickRow(*W, RowNamed(*W, "a b.txt"));
    Server->Add(Plain("204 No Content"));
    Server->Add(Listing());
    Click(W->btnDelete);
    EXPECT_EQ(W->StatusBar1->currentMessage(),
              "Deleted a b.txt (204 No Content); then listed 4 entries of /dav/ "
              "(207 Multi-Status)");
}

// In a wide window a listing's long names, paths and hrefs show whole, and
// a date shows whole from the start.
TEST_F(ScriptedWindow, WideWindowShowsLongNamesWhole) {
    const std::string name = "a-rather-long-file-name-of-the-yearly-report-2026.txt";
    Start({Answer(Http("207 Multi-Status",
                       MultiStatus(Response("/dav/", CollectionProps) +
                                   Response("/dav/" + name, "<D:resourcetype/>")),
                       XmlType))});
    W->resize(1200, 700);
    QCoreApplication::processEvents();
    Click(W->btnGo);
    ASSERT_EQ(RowCount(*W), 2);
    const QFontMetrics metrics = W->tr->fontMetrics();
    EXPECT_GT(W->tr->columnWidth(TResourceTableModel::colName),
              metrics.horizontalAdvance(QString::fromStdString(name)));
    EXPECT_GT(W->tr->columnWidth(TResourceTableModel::colResource),
              metrics.horizontalAdvance(QString::fromStdString("/dav/" + name)));
    const int row = RowNamed(*W, QString::fromStdString(name));
    EXPECT_GE(W->tr->columnWidth(TResourceTableModel::colLastModified),
              metrics.horizontalAdvance(Cell(*W, row, TResourceTableModel::colLastModified)));
}

} // namespace
} // namespace zyn::test
