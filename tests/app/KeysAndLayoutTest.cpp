// The window driven by the keyboard alone, and the layout as the user sees
// it: Tab through every control, Enter in the fields and on a row, the focus
// ring, whole numbers and ports, the smallest window, the title of the input
// dialog, flat borders and fixed column order.
#include "DrawnText.h"
#include "ScriptedWindowFixture.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>

namespace zyn::test {
namespace {

TScriptedAnswer ListingOf(const std::string& Responses) {
    return Answer(Http("207 Multi-Status", MultiStatus(Responses), "Content-Type: text/xml\r\n"));
}

// /dav/ with itself, one sub-collection and one file.
TScriptedAnswer DavListing() {
    return ListingOf(Response("/dav/", CollectionProps) + Response("/dav/docs/", CollectionProps) +
                     Response("/dav/a.txt", FileProps("512")));
}

class KeysAndLayout : public TScriptedWindowTest {
protected:
    void Start(std::vector<TScriptedAnswer> Script) {
        TScriptedWindowTest::Start(std::move(Script));
        // Keys go to the active window. A display without a window manager
        // may never make it active by itself; the toolkit is then told.
        W->activateWindow();
        if (!QTest::qWaitForWindowActive(W.get(), 300))
            QApplication::setActiveWindow(W.get());
    }
    // Puts the focus on Target and presses the key there, as a user does.
    void Press(QWidget* Target, Qt::Key Key, Qt::KeyboardModifiers Modifiers = {}) {
        if (Target)
            Target->setFocus(Qt::OtherFocusReason);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Key, Modifiers);
        QCoreApplication::processEvents();
    }
    bool WaitForRows(int Rows) {
        return QTest::qWaitFor([&] { return RowCount(*W) == Rows; }, 5000);
    }
    // Lists /dav/ through the button and waits for its rows.
    void ListDav() {
        Click(W->btnGo);
        ASSERT_TRUE(WaitForRows(3));
    }
};

// ---- Tab ---------------------------------------------------------------------

TEST_F(KeysAndLayout, TabAndShiftTabLeaveTheSmallPanes) {
    Start({});
    struct Case {
        QPlainTextEdit* From;
        Qt::KeyboardModifiers Modifiers;
        QWidget* To;
    };
    const Case cases[] = {
        {W->Memo4, Qt::NoModifier, W->Memo3},    {W->Memo3, Qt::NoModifier, W->Memo1},
        {W->Memo1, Qt::NoModifier, W->btnMKcol}, {W->Memo1, Qt::ShiftModifier, W->Memo3},
        {W->Memo3, Qt::ShiftModifier, W->Memo4}, {W->Memo4, Qt::ShiftModifier, W->Button1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.From->objectName().toStdString() +
                     (c.Modifiers == Qt::ShiftModifier ? " Shift+Tab" : " Tab"));
        c.From->setPlainText(QStringLiteral("GET / HTTP/1.1"));
        Press(c.From, c.Modifiers == Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
              c.Modifiers);
        EXPECT_EQ(QApplication::focusWidget(), c.To);
        EXPECT_EQ(c.From->toPlainText(), "GET / HTTP/1.1"); // no tab typed into it
    }
    // The views that fill the pages let Tab go on as well.
    for (QWidget* view : std::initializer_list<QWidget*>{W->Memo2, W->tv, W->tr}) {
        SCOPED_TRACE(view->objectName().toStdString());
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            W->PageControl1->setCurrentWidget(view->parentWidget());
            Press(view, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            EXPECT_NE(QApplication::focusWidget(), view);
        }
    }
}

// The names of the controls that Tab visits from "Get list" until it is back.
std::vector<QString> TabChain(QWidget* Start, bool Backwards) {
    std::vector<QString> chain;
    Start->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 60; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            break;
        QTest::keyClick(focus, Backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        Backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        focus = QApplication::focusWidget();
        if (!focus || focus == Start)
            break;
        chain.push_back(focus->objectName());
    }
    return chain;
}

TEST_F(KeysAndLayout, TabReachesEveryControlForwardsAndShiftTabBackwards) {
    Start({});
    const std::vector<QString> forwards = TabChain(W->btnGo, false);
    EXPECT_EQ(QApplication::focusWidget(), W->btnGo) << "Tab does not come round";
    // In this order, with at most the tabs' own bar in between.
    // The connection fields come first after "Get list", where the focus starts.
    const std::vector<QString> expected = {
        "edHost",      "edPort",   "cbTLS",     "edUser",        "edPwd",
        "edPath",      "btnUp",    "Button1",   "Memo4",         "Memo3",
        "Memo1",       "btnMKcol", "btnDelete", "btnUpload",     "btnUploadFolder",
        "btnDownload", "btnLOCK",  "btnUNLOCK", "cbAutoRefresh", "btnMore",
        "tr"};
    std::vector<QString> named;
    std::copy_if(forwards.begin(), forwards.end(), std::back_inserter(named),
                 [&](const QString& n) {
                     return std::find(expected.begin(), expected.end(), n) != expected.end();
                 });
    EXPECT_EQ(named, expected);

    std::vector<QString> backwards = TabChain(W->btnGo, true);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, forwards);
}

// ---- Enter -------------------------------------------------------------------

TEST_F(KeysAndLayout, EnterInAConnectionFieldRunsGetList) {
    struct Case {
        const char* Field;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        bool Lists;
    };
    const Case cases[] = {
        {"edHost", Qt::Key_Return, Qt::NoModifier, true},
        {"edHost", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"edPort", Qt::Key_Return, Qt::NoModifier, true},
        {"edUser", Qt::Key_Return, Qt::NoModifier, true},
        {"edPwd", Qt::Key_Return, Qt::NoModifier, true},
        {"edPath", Qt::Key_Return, Qt::NoModifier, true},
        {"edPath", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"btnGo", Qt::Key_Return, Qt::NoModifier, true},
        // Enter with Ctrl, and Enter where it means something else, run nothing.
        {"edPath", Qt::Key_Return, Qt::ControlModifier, false},
        {"Memo4", Qt::Key_Return, Qt::NoModifier, false},
        {"cbAutoRefresh", Qt::Key_Return, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " key " + std::to_string(c.Key));
        Start({DavListing()});
        W->edPath->setText(QStringLiteral("/dav/"));
        Press(W->findChild<QWidget*>(QString::fromLatin1(c.Field)), c.Key, c.Modifiers);
        if (c.Lists) {
            EXPECT_TRUE(WaitForRows(3));
            ASSERT_EQ(Server->Requests().size(), 1u);
            EXPECT_EQ(FirstLine(Server->Requests()[0]), "PROPFIND /dav/ HTTP/1.1");
        } else {
            EXPECT_FALSE(Server->WaitForRequests(1, std::chrono::milliseconds(200)));
            EXPECT_EQ(RowCount(*W), 0);
        }
        EXPECT_TRUE(Dialogs.Errors.empty());
        TearDown();
    }
}

TEST_F(KeysAndLayout, EnterOnAFocusedCommandButtonPressesThatButton) {
    Start({DavListing()});
    ListDav();
    ASSERT_FALSE(Server->WaitForIdle(std::chrono::milliseconds(0))); // still connected
    Press(W->Button1, Qt::Key_Return);                               // "Disconnect", not "Get list"
    EXPECT_TRUE(Server->WaitForIdle());
    EXPECT_EQ(Server->Requests().size(), 1u);
}

TEST_F(KeysAndLayout, EnterOnARowDoesWhatADoubleClickDoes) {
    struct Case {
        int Downs; // Down presses after Tab brought the focus into the table
        const char* Row;
        const char* Request; // nullptr: nothing is sent
        const char* Path;
    };
    const Case cases[] = {
        {0, ".", "PROPFIND / HTTP/1.1", "/"},
        {1, "docs", "PROPFIND /dav/docs/ HTTP/1.1", "/dav/docs/"},
        {2, "a.txt", nullptr, "/dav/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Row);
        Start({DavListing(), ListingOf(Response("/", CollectionProps))});
        ListDav();
        ASSERT_EQ(Cell(*W, c.Downs, TResourceTableModel::colName), c.Row);
        // Into the table from the last control before it, then down to the row.
        W->cbAutoRefresh->setFocus(Qt::OtherFocusReason);
        QWidget* focus = QApplication::focusWidget();
        for (int i = 0; i < 3 && focus != W->tr; ++i) {
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
        }
        ASSERT_EQ(focus, W->tr);
        for (int i = 0; i < c.Downs; ++i)
            Press(nullptr, Qt::Key_Down);
        Press(nullptr, Qt::Key_Return);
        if (c.Request) {
            ASSERT_TRUE(Server->WaitForRequests(2));
            EXPECT_EQ(FirstLine(Server->Requests()[1]), c.Request);
        } else {
            EXPECT_FALSE(Server->WaitForRequests(2, std::chrono::milliseconds(200)));
        }
        EXPECT_EQ(W->edPath->text(), c.Path);
        EXPECT_TRUE(Dialogs.Errors.empty());
        TearDown();
    }
}

// From start to a listing with the keyboard alone: the fields, then Enter.
TEST_F(KeysAndLayout, KeyboardAloneFromStartToAListing) {
    Start({DavListing()});
    W->edHost->setEditText(QStringLiteral("localhost"));
    W->edPort->setText(QStringLiteral("80"));
    W->btnGo->setFocus(Qt::OtherFocusReason);
    // Tab round to the host box, type the server, Tab to the port, type it.
    QWidget* focus = QApplication::focusWidget();
    for (int i = 0; i < 30 && focus != W->edHost; ++i) {
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
    }
    ASSERT_EQ(focus, W->edHost);
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus, "127.0.0.1");
    QTest::keyClick(focus, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), W->edPort);
    QTest::keyClick(W->edPort, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(W->edPort, QString::number(Server->Port()));
    QTest::keyClick(W->edPort, Qt::Key_Return);
    ASSERT_TRUE(WaitForRows(3));
    EXPECT_EQ(Names(*W), (std::vector<QString>{".", "docs", "a.txt"}));
}

// ---- what the window shows ---------------------------------------------------

TEST_F(KeysAndLayout, TheFocusedDefaultButtonShowsItsFocus) {
    Start({});
    ASSERT_EQ(QApplication::focusWidget(), W->btnGo);
    EXPECT_TRUE(W->btnGo->isDefault());
    const QImage focused = W->btnGo->grab().toImage();
    W->edPath->setFocus(Qt::OtherFocusReason);
    const QImage unfocused = W->btnGo->grab().toImage();
    EXPECT_NE(focused, unfocused) << "the focus on \"Get list\" is not drawn";
}

// The text drawn in the Size column of a row.
QString DrawnSize(TfrmMain& W, int Row) {
    const QRect cell = W.tr->visualRect(W.ResourceModel().index(Row, TResourceTableModel::colSize));
    QString drawn;
    for (const TDrawnText& t : DrawnTexts(W.tr->viewport()))
        if (cell.contains(t.Box.center().toPoint()))
            drawn += t.Text;
    return drawn;
}

TEST_F(KeysAndLayout, ASizeIsNeverCutToItsFirstDigits) {
    struct Case {
        long long Size;
        int Width; // the user's column width; 0: as the listing left it
    };
    const Case cases[] = {
        {2147483648LL, 0}, {9223372036854775807LL, 0}, {-1, 0},
        {512, 0},          {2147483648LL, 40},         {9223372036854775807LL, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Size) + " at " + std::to_string(c.Width));
        Start({ListingOf(Response("/dav/", CollectionProps) +
                         Response("/dav/big.bin", FileProps(std::to_string(c.Size))))});
        Click(W->btnGo);
        ASSERT_TRUE(WaitForRows(2));
        const int row = RowNamed(*W, "big.bin");
        const QString whole = QString::number(c.Size);
        ASSERT_EQ(Cell(*W, row, TResourceTableModel::colSize), whole);
        if (c.Width > 0)
            W->tr->setColumnWidth(TResourceTableModel::colSize, c.Width);
        else
            EXPECT_GE(W->tr->columnWidth(TResourceTableModel::colSize), 50);
        QCoreApplication::processEvents();
        const QString drawn = DrawnSize(*W, row);
        if (c.Width == 0) {
            EXPECT_EQ(drawn.toStdString(), whole.toStdString());
        } else {
            // Cut on the left: the ellipsis, then the last digits.
            ASSERT_TRUE(drawn.startsWith(QChar(0x2026))) << drawn.toStdString();
            EXPECT_TRUE(whole.endsWith(drawn.mid(1))) << drawn.toStdString();
            EXPECT_GT(drawn.size(), 1);
        }
        TearDown();
    }
}

TEST_F(KeysAndLayout, ThePortFieldShowsFiveDigits) {
    Start({});
    for (const char* port : {"80", "8080", "19401", "65535"}) {
        SCOPED_TRACE(port);
        W->edPort->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(W->edPort, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(W->edPort, port); // the cursor stands after the last digit
        const std::vector<TDrawnText> drawn = DrawnTexts(W->edPort);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].Text.toStdString(), port);
        // Inside the one-pixel border, not scrolled under it.
        EXPECT_GE(drawn[0].Box.left(), 1.0);
        EXPECT_LE(drawn[0].Box.right(), W->edPort->width() - 1.0);
    }
    // Wider, it still stands inside the frame of the connection fields.
    EXPECT_LE(W->edPort->geometry().right(), W->Bevel1->geometry().right());
}

TEST_F(KeysAndLayout, TheSmallestWindowKeepsThePanelWhole) {
    Start({});
    const QSize requests[] = {{0, 0}, {100, 100}, {300, 600}, {900, 150}};
    for (const QSize& request : requests) {
        SCOPED_TRACE(std::to_string(request.width()) + "x" + std::to_string(request.height()));
        W->resize(request);
        QCoreApplication::processEvents();
        EXPECT_TRUE(W->rect().contains(W->Panel1->geometry()));
        EXPECT_EQ(W->Panel1->height(), 172);
        for (QWidget* child : W->Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(W->Panel1->rect().contains(child->geometry()))
                << child->objectName().toStdString();
        EXPECT_GT(W->PageControl1->height(), 0);
        EXPECT_EQ(W->StatusBar1->geometry().bottom(), W->height() - 1);
    }
}

TEST(InputDialogTitle, TheDialogIsWideEnoughForItsTitle) {
    // Beside the title the window manager puts an icon and three buttons.
    for (const char* title : {"Create new directory", "Create new directory with a longer title"}) {
        SCOPED_TRACE(title);
        auto dialog = MakeInputDialog(nullptr, QString::fromLatin1(title), "Directory name", 255);
        dialog->show();
        QCoreApplication::processEvents();
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        EXPECT_GE(dialog->width(),
                  metrics.horizontalAdvance(QString::fromLatin1(title)) + 4 * 2 * metrics.height());
    }
}

// The outer ring of a widget's picture: one colour all round for a flat
// one-pixel border, and that colour not repeated just inside it.
TEST_F(KeysAndLayout, FieldsPanesTreeAndTableHaveAFlatBorder) {
    Start({});
    const QColor line = W->Memo4->grab().toImage().pixelColor(0, 0);
    for (const char* name : {"edHost", "edPort", "edUser", "edPwd", "edPath", "Memo4", "Memo3",
                             "Memo1", "Memo2", "tv", "tr"}) {
        SCOPED_TRACE(name);
        auto* widget = W->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(widget, nullptr);
        const QImage picture = widget->grab().toImage();
        const int w = picture.width(), h = picture.height();
        int offRing = 0;
        for (int x = 0; x < w; ++x)
            offRing += (picture.pixelColor(x, 0) != line) + (picture.pixelColor(x, h - 1) != line);
        for (int y = 0; y < h; ++y)
            offRing += (picture.pixelColor(0, y) != line) + (picture.pixelColor(w - 1, y) != line);
        EXPECT_EQ(offRing, 0) << "pixels of the border off its colour";
        EXPECT_NE(picture.pixelColor(1, h / 2), line) << "a border more than one pixel wide";
        EXPECT_NE(picture.pixelColor(w / 3, 1), line) << "a border more than one pixel wide";
    }
}

TEST_F(KeysAndLayout, ColumnHeadingsCannotBeDraggedIntoAnotherOrder) {
    Start({});
    QHeaderView* header = W->tr->header();
    EXPECT_FALSE(header->sectionsMovable());
    // Drag "Type" by its heading onto "Created".
    const auto centre = [&](int Section) {
        return QPoint(header->sectionViewportPosition(Section) + header->sectionSize(Section) / 2,
                      header->height() / 2);
    };
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, centre(1));
    for (int x = centre(1).x(); x <= centre(4).x(); x += 10)
        QTest::mouseMove(header->viewport(), QPoint(x, centre(1).y()));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, centre(4));
    for (int c = 0; c < TResourceTableModel::ColumnCount; ++c)
        EXPECT_EQ(header->logicalIndex(c), c);
}

// The flat UP button shows where the keyboard focus stands, as the other
// controls do.
TEST(FocusRing, UpButtonLooksDifferentWithTheFocus) {
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Tab onto the button from the path field, then on to the next control.
    w->edPath->setFocus();
    QTest::keyClick(w->edPath, Qt::Key_Tab);
    ASSERT_TRUE(w->btnUp->hasFocus());
    const QImage focused = w->btnUp->grab().toImage();
    QTest::keyClick(w->btnUp, Qt::Key_Tab);
    ASSERT_FALSE(w->btnUp->hasFocus());
    // A ring: the pixels just inside the button's edge change all round.
    const QImage plain = w->btnUp->grab().toImage();
    ASSERT_EQ(plain.size(), focused.size());
    const int right = plain.width() - 2, bottom = plain.height() - 2;
    int ring = 0, changed = 0;
    for (int y = 1; y <= bottom; ++y)
        for (int x = 1; x <= right; ++x)
            if (x == 1 || y == 1 || x == right || y == bottom) {
                ++ring;
                changed += plain.pixel(x, y) != focused.pixel(x, y);
            }
    EXPECT_GE(changed, ring * 3 / 4);
}

} // namespace
} // namespace zyn::test
