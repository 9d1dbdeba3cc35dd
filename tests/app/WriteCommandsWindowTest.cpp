// The window's Rename, Move to… and Copy to… and the questions of the
// writes, against a scripted server: the requests they send, the replace
// question after a 412, the members of a 207 that failed, and the question
// after a refused conditional upload.
#include "ScriptedWindowFixture.h"

#include "app/WriteCommands.h"
#include "tests/support/TestKit.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

namespace zyn::test {
namespace {

// The 207 bodies of these cases: as MultiStatus builds them, but with an XML
// declaration that names no encoding.
std::string MultiStatusWithoutEncoding(const std::string& Responses) {
    // Responses is pasted in unchanged between the root tags, so it must hold complete elements;
    // the D: prefix they use is bound by the root alone.
    return "<?xml version=\"1.0\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n" + Responses +
           "</D:multistatus>\n";
}

// /dav/ with a sub-collection and a file with a strong entity tag.
TScriptedAnswer Listing() {
    // The hrefs are percent-encoded as on the wire, while the cases pick the rows by their decoded
    // names, so a%20b.txt becomes "a b.txt". The tag "e1" is the value the upload cases expect
    // back in If-Match.
    return Answer(
        Http("207 Multi-Status",
             MultiStatusWithoutEncoding(
                 Response("/dav/", CollectionProps) + Response("/dav/docs/", CollectionProps) +
                 Response("/dav/a%20b.txt", "<D:getcontentlength>5</D:getcontentlength>"
                                            "<D:getetag>\"e1\"</D:getetag>"
                                            "<D:resourcetype/>"))));
}

// The request's line starting with Name ("Destination:"), "" when none.
std::string HeaderLine(const std::string& Request, const std::string& Name) {
    // The line break in front of Name ties the match to the start of a line, so the request line
    // itself is not matched. Name is a case-sensitive prefix: "If:" does not find If-Match, while
    // "If-" finds whichever such header comes first.
    const std::size_t at = Request.find("\r\n" + Name);
    // Both offsets step over the leading line break. In "PUT /f\r\nIf: x\r\n" the break is at 6
    // and the next one at 13, so 13 - 6 - 2 = 5 characters from offset 8 give "If: x".
    return at == std::string::npos ? std::string()
                                   : Request.substr(at + 2, Request.find("\r\n", at + 2) - at - 2);
}

class WriteCommands : public TScriptedWindowTest {
protected:
    // Every case starts from the listing of /dav/.
    void Start(std::vector<TScriptedAnswer> Script) {
        // The qualified name calls the base class; a plain Start would call this method again
        // without end. The listing uses up the script's first answer, so in every case r[0] is the
        // PROPFIND and the commands begin at r[1].
        TScriptedWindowTest::Start(std::move(Script));
        GetList(3);
    }
    // The port is known from the running server, so this can be called only once Start has set one
    // up.
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(Server->Port()); }
};

// F2 on the row: the name prefilled, MOVE with Overwrite F; the 412 asks,
// yes repeats with T, and Auto refresh lists again.
TEST_F(WriteCommands, RenameWithF2AsksBeforeReplacing) {
    // One answer per expected request, in order: the first listing, the MOVE that is refused, the
    // repeated MOVE, and the listing that follows it.
    Start({Listing(), Answer(Http("412 Precondition Failed", "")),
           Answer(Http("204 No Content", "")), Listing()});
    // Without this the script's fourth answer would not be asked for, and the wait for four
    // requests further down would fail.
    W->cbAutoRefresh->setChecked(true);
    ClickRow(*W, RowNamed(*W, "a b.txt"));
    // The answers have to be queued before the key press, because the questions come up while the
    // command runs.
    Dialogs.InputAnswers.push_back(QStringLiteral("c d.txt"));
    Dialogs.ConfirmAnswers.push_back(true);
    W->tr->setFocus();
    QTest::keyClick(W->tr, Qt::Key_F2);
    QCoreApplication::processEvents();
    // The message is built only when the assertion fails, which means there is an Errors[0] to
    // read.
    ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors[0].Text.toStdString();
    ASSERT_EQ(Dialogs.Prefills, (std::vector<QString>{"a b.txt"}));
    EXPECT_EQ(Dialogs.Inputs[0].Title, "Rename");
    ASSERT_EQ(Dialogs.Confirms,
              (std::vector<QString>{"c d.txt exists on the server. Replace it?"}));
    ASSERT_TRUE(Server->WaitForRequests(4));
    const auto r = Server->Requests();
    // Both attempts name the same source and target. The typed "c d.txt" is encoded to c%20d.txt,
    // and Destination is a full URL with host and port.
    for (int i : {1, 2}) {
        EXPECT_EQ(FirstLine(r[i]), "MOVE /dav/a%20b.txt HTTP/1.1");
        EXPECT_EQ(HeaderLine(r[i], "Destination:"), "Destination: " + Origin() + "/dav/c%20d.txt");
    }
    // Overwrite F makes the server refuse with 412 when the target exists, so nothing is replaced
    // before the user has agreed; T goes out only after the yes.
    EXPECT_EQ(HeaderLine(r[1], "Overwrite:"), "Overwrite: F");
    EXPECT_EQ(HeaderLine(r[2], "Overwrite:"), "Overwrite: T");
    EXPECT_EQ(FirstLine(r[3]), "PROPFIND /dav/ HTTP/1.1");
}

TEST_F(WriteCommands, ReplaceRefusedOrNameRefusedSendsNoMore) {
    // Two answers are enough for three tries, since the first two must end before any request is
    // made.
    Start({Listing(), Answer(Http("412 Precondition Failed", ""))});
    ClickRow(*W, RowNamed(*W, "docs"));
    // "..", then Cancel: nothing sent; then a name whose target exists, and No.
    Dialogs.InputAnswers = {QStringLiteral(".."), std::nullopt, QStringLiteral("a/b")};
    // Each trigger takes the next input answer: the bad name, the cancel (nullopt), then "a/b".
    for (int i = 0; i < 3; ++i)
        W->actRename->trigger();
    QCoreApplication::processEvents();
    // Only ".." is reported; cancelling the question is silent.
    ASSERT_EQ(Dialogs.Errors.size(), 1u);
    EXPECT_TRUE(Dialogs.Errors[0].Text.contains("\"..\" is no name"));
    EXPECT_EQ(Dialogs.Confirms, (std::vector<QString>{"a/b exists on the server. Replace it?"}));
    ASSERT_TRUE(Server->WaitForRequests(2));
    const auto r = Server->Requests();
    // The count is checked exactly, since a repeat with Overwrite T after the No would be a third
    // request.
    ASSERT_EQ(r.size(), 2u);
    // One segment however it reads; a collection keeps its final "/".
    EXPECT_EQ(HeaderLine(r[1], "Destination:"), "Destination: " + Origin() + "/dav/a%2Fb/");
    EXPECT_EQ(HeaderLine(r[1], "Depth:"), "Depth: infinity");
}

TEST_F(WriteCommands, MoveAndCopyToATypedPath) {
    // The copy as a whole is answered with 207, yet one member inside it carries its own status,
    // 423.
    const std::string failed =
        MultiStatusWithoutEncoding("<D:response><D:href>/dav/docs%20copy/locked.txt</D:href>"
                                   "<D:status>HTTP/1.1 423 Locked</D:status></D:response>");
    Start({Listing(), Answer(Http("201 Created", "")), Answer(Http("207 Multi-Status", failed))});
    ClickRow(*W, RowNamed(*W, "a b.txt"));
    // A relative path starts from the listed collection, and the final "/" means "into it": /dav/
    // and docs/ and the file's own segment give /dav/docs/a%20b.txt.
    Dialogs.InputAnswers.push_back(QStringLiteral("docs/"));
    W->actMoveTo->trigger();
    ClickRow(*W, RowNamed(*W, "docs"));
    // Here the path is absolute and has no final "/", so it names the copy itself. "x/.." cancels
    // out, the blank is encoded, and a "/" is added because the source is a collection.
    Dialogs.InputAnswers.push_back(QStringLiteral("/dav/x/../docs copy"));
    W->actCopyTo->trigger();
    QCoreApplication::processEvents();
    // Both questions start out with the path of the listed collection.
    EXPECT_EQ(Dialogs.Prefills, (std::vector<QString>{"/dav/", "/dav/"}));
    ASSERT_TRUE(Server->WaitForRequests(3));
    const auto r = Server->Requests();
    EXPECT_EQ(FirstLine(r[1]), "MOVE /dav/a%20b.txt HTTP/1.1");
    EXPECT_EQ(HeaderLine(r[1], "Destination:"), "Destination: " + Origin() + "/dav/docs/a%20b.txt");
    EXPECT_EQ(FirstLine(r[2]), "COPY /dav/docs/ HTTP/1.1");
    EXPECT_EQ(HeaderLine(r[2], "Destination:"), "Destination: " + Origin() + "/dav/docs%20copy/");
    EXPECT_EQ(HeaderLine(r[2], "Depth:"), "Depth: infinity");
    // The members that failed, per href.
    ASSERT_EQ(Dialogs.Errors.size(), 1u);
    EXPECT_TRUE(Dialogs.Errors[0].Text.contains("/dav/docs%20copy/locked.txt: HTTP/1.1 423 Locked"))
        << Dialogs.Errors[0].Text.toStdString();
    // A 207 does not lead to the replace question; that belongs to a 412.
    EXPECT_TRUE(Dialogs.Confirms.empty());
    // The status bar shows the target decoded, and it reports the copy with its status even though
    // a member failed.
    EXPECT_EQ(W->StatusBar1->currentMessage(), "Copied docs to /dav/docs copy/ (207 Multi-Status)");
}

TEST_F(WriteCommands, ARefusedConditionalUploadAsksAndYesReplaces) {
    TempDir dir;
    // The local file has the name of the listed one, so the upload goes to a resource whose entity
    // tag is known.
    const std::string local = dir.File("a b.txt");
    WriteFile(local, "12345");
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        // The recorded questions of the first round would otherwise still be in Confirms and spoil
        // the comparison in the second.
        Dialogs = TFakeDialogs();
        W.reset();
        // After a No there is no further request, so the third answer is scripted only for the
        // Yes.
        std::vector<TScriptedAnswer> script{Listing(), Answer(Http("412 Precondition Failed", ""))};
        if (yes)
            script.push_back(Answer(Http("204 No Content", "")));
        Start(script);
        Dialogs.OpenAnswers.push_back(QString::fromStdString(local));
        Dialogs.ConfirmAnswers.push_back(yes);
        Click(W->btnUpload);
        ASSERT_EQ(Dialogs.Confirms,
                  (std::vector<QString>{"a b.txt was changed on the server since it was listed (or "
                                        "was created there). Replace it anyway?"}));
        ASSERT_TRUE(Server->WaitForRequests(yes ? 3 : 2));
        const auto r = Server->Requests();
        ASSERT_EQ(r.size(), yes ? 3u : 2u);
        EXPECT_EQ(HeaderLine(r[1], "If-Match:"), "If-Match: \"e1\"");
        if (yes) {
            // The prefix "If-" covers If-Match and If-None-Match alike.
            EXPECT_EQ(HeaderLine(r[2], "If-"), "") << "repeated unconditionally";
        }
        // The Yes lifts the condition for that one repeat and leaves the setting as it was.
        EXPECT_TRUE(W->Dav().FConditionalUpload) << "later uploads stay conditional";
        EXPECT_TRUE(Dialogs.Errors.empty());
    }
}

// Upload and Delete of a file the user locked carry the lock's token.
TEST_F(WriteCommands, AFileTheUserLockedIsSavedAndDeletedWithItsLock) {
    TempDir dir;
    const std::string local = dir.File("a b.txt");
    WriteFile(local, "12345");
    // The LOCK answer has an empty body, so the token can come only from its Lock-Token header.
    Start({Listing(), Answer(Http("200 OK", "", "Lock-Token: <opaquelocktoken:mine>\r\n")),
           Answer(Http("204 No Content", "")), Answer(Http("204 No Content", ""))});
    ClickRow(*W, RowNamed(*W, "a b.txt"));
    Click(W->btnLOCK);
    Dialogs.OpenAnswers.push_back(QString::fromStdString(local));
    Click(W->btnUpload);
    ClickRow(*W, RowNamed(*W, "a b.txt"));
    Click(W->btnDelete);
    EXPECT_TRUE(Dialogs.Errors.empty());
    EXPECT_TRUE(Dialogs.Confirms.empty());
    ASSERT_TRUE(Server->WaitForRequests(4));
    const auto r = Server->Requests();
    // The If header names the resource in angle brackets and then the token in parentheses, so the
    // token applies to that URL.
    const std::string mine = "If: <" + Origin() + "/dav/a%20b.txt> (<opaquelocktoken:mine>)";
    EXPECT_EQ(FirstLine(r[2]), "PUT /dav/a%20b.txt HTTP/1.1");
    EXPECT_EQ(HeaderLine(r[2], "If:"), mine);
    // The lock does not take the place of the entity tag; the upload sends both conditions.
    EXPECT_EQ(HeaderLine(r[2], "If-Match:"), "If-Match: \"e1\"");
    EXPECT_EQ(FirstLine(r[3]), "DELETE /dav/a%20b.txt HTTP/1.1");
    EXPECT_EQ(HeaderLine(r[3], "If:"), mine);
    // The lock column shows what the listing showed, until the next listing.
    EXPECT_EQ(Cell(*W, RowNamed(*W, "a b.txt"), TResourceTableModel::colLockOwner), "");
}

TEST_F(WriteCommands, TheNewControlsStandBesideTheCommandsAndTabReachesThem) {
    Start({Listing()});
    const QRect more = W->btnMore->geometry();
    // Direct children only, because geometry is relative to the parent and deeper widgets would
    // use other coordinates.
    for (QWidget* other : W->Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (other != W->btnMore && other->isVisible()) {
            EXPECT_FALSE(more.intersects(other->geometry())) << other->objectName().toStdString();
        }
    EXPECT_EQ(more.top(), W->btnUNLOCK->geometry().top());
    EXPECT_LE(more.right(), W->Panel1->width());
    W->cbAutoRefresh->setFocus(Qt::TabFocusReason);
    QTest::keyClick(W->cbAutoRefresh, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), W->btnMore);
    const auto items = W->btnMore->menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "Rename");
    EXPECT_EQ(items[1]->text(), "Move to…");
    EXPECT_EQ(items[2]->text(), "Copy to…");
    EXPECT_EQ(W->actRename->shortcut(), QKeySequence(Qt::Key_F2));
}

TEST(WriteTargets, TypedPathsAndNames) {
    TResource file;
    file.FPath = "/dav/sub/a%20b.txt";
    file.FName = "a b.txt";
    file.FIsCollection = 0;
    TResource col;
    col.FPath = "/dav/sub/";
    col.FName = "sub";
    col.FIsCollection = 1;
    struct Case {
        const TResource* R;
        std::string Typed;
        std::string Target;
    };
    // Steps above the root stay at the root: from /dav/, "../../../etc/" leads to /etc/. A bare
    // ".." counts as a collection even without a final "/", so sub goes into "/" as /sub/.
    const Case cases[] = {
        {&file, "x.txt", "/dav/x.txt"},
        {&file, "other/", "/dav/other/a%20b.txt"},
        {&file, "/top/new name.txt", "/top/new%20name.txt"},
        {&file, "../", "/a%20b.txt"},
        {&file, "../../../etc/", "/etc/a%20b.txt"},
        {&file, "./", "/dav/a%20b.txt"},
        {&col, "/dav/renamed", "/dav/renamed/"},
        {&col, "/dav/into/", "/dav/into/sub/"},
        {&col, "..", "/sub/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoveTarget(*c.R, c.Typed, "/dav/"), c.Target) << c.Typed;
    // The name is taken literally and encoded once: % becomes %25, the blank %20, # %23 and ? %3F.
    EXPECT_EQ(RenameTarget(file, "100% #1?.txt"), "/dav/sub/100%25%20%231%3F.txt");
    EXPECT_EQ(RenameTarget(col, "new"), "/dav/new/");
    // An empty name or a dot segment would not name a new member of the parent, so it throws
    // before there is a target.
    for (const char* bad : {"", ".", ".."})
        EXPECT_THROW(RenameTarget(file, bad), ERequestError) << bad;
    // The final "/" is passed over and the last segment decoded.
    EXPECT_EQ(TargetName("/dav/a%20b/"), "a b");
}

} // namespace
} // namespace zyn::test
