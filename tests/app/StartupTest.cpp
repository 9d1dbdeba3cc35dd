// The window at start: every control with its text and settings, the
// client's own defaults, the "*" echo, the focus and the tab in front.
#include "WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

namespace zyn::test {
namespace {

// Checks the main window as it stands right after opening, before any request is sent. Each test
// shows a fresh window through ShowWindow and reads its widgets by member or by object name, so
// the tests share no state and can run in any order. The fake dialogs are declared before the
// window and so are destroyed after it. A few tests act first, by typing, filling a pane or
// resizing, and then read the result. ASSERT guards the facts that later lines of a test rely on,
// and EXPECT lets the remaining checks go on.
TEST(WindowStartup, CaptionFieldsAndClientDefaults) {
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    EXPECT_EQ(w->windowTitle(), "WebDav 1.0 demo - Zyncomponents");

    // In an editable combo box currentText() is what stands in the edit field and need not be a
    // list entry, so the text and the entries are checked apart.
    ASSERT_TRUE(w->edHost->isEditable());
    EXPECT_EQ(w->edHost->currentText(), "localhost");
    ASSERT_EQ(w->edHost->count(), 3);
    EXPECT_EQ(w->edHost->itemText(0), "localhost");
    EXPECT_EQ(w->edPort->text(), "80");
    EXPECT_EQ(w->edPath->text(), "/dav/");
    EXPECT_TRUE(w->edUser->text().isEmpty());
    EXPECT_TRUE(w->edPwd->text().isEmpty());
    EXPECT_FALSE(w->cbAutoRefresh->isChecked());

    // The fields reach the client only through "Get list": it starts with its own defaults.
    EXPECT_EQ(w->Dav().FHost, "localhost");
    EXPECT_EQ(w->Dav().FPort, 80);
    // The path tells the two sides apart: the field already holds "/dav/" while the client still
    // has "/". Host and port are equal on both sides, so they alone would not reveal a copy made
    // too early.
    EXPECT_EQ(w->Dav().GetPath(), "/");
    EXPECT_EQ(w->Dav().Count(), 0);

    for (QPlainTextEdit* pane : {w->Memo1, w->Memo3, w->Memo4})
        EXPECT_TRUE(pane->toPlainText().isEmpty()) << pane->objectName().toStdString();
    // Memo2 has another pointer type than the three panes above, and a plain braced list in a
    // range-for needs one common element type.
    EXPECT_TRUE(w->Memo2->toPlainText().isEmpty());
    EXPECT_EQ(w->tv->model()->rowCount(), 0);
    EXPECT_EQ(w->tr->model()->rowCount(), 0);
    EXPECT_TRUE(w->StatusBar1->currentMessage().isEmpty());
}

TEST(WindowStartup, EveryControlByNameKindAndText) {
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    struct Case {
        const char* Name;
        const char* Class;
        const char* Text; // nullptr: the control shows no text of its own
    };
    // One row per control. The class may be a base class, because it is tested with inherits().
    // Give a text only to labels and buttons, the two kinds whose text the loop compares.
    const Case cases[] = {
        {"Panel1", "QFrame", nullptr},
        {"Bevel1", "QFrame", nullptr},
        {"Label1", "QLabel", "URL"},
        {"edHost", "QComboBox", nullptr},
        {"Label7", "QLabel", "Port"},
        {"edPort", "QLineEdit", nullptr},
        {"Label3", "QLabel", "User"},
        {"edUser", "QLineEdit", nullptr},
        {"Label4", "QLabel", "Pwd"},
        {"edPwd", "QLineEdit", nullptr},
        {"Label8", "QLabel", "Path"},
        {"edPath", "QLineEdit", nullptr},
        {"btnUp", "QToolButton", nullptr},
        {"btnGo", "QPushButton", "Get list"},
        {"Button1", "QPushButton", "Disconnect"},
        {"Label5", "QLabel", "Content Header"},
        {"Label2", "QLabel", "Content Body"},
        {"Label6", "QLabel", "Response Header"},
        {"Memo4", "QPlainTextEdit", nullptr},
        {"Memo3", "QPlainTextEdit", nullptr},
        {"Memo1", "QPlainTextEdit", nullptr},
        {"btnMKcol", "QPushButton", "MKCOL"},
        {"btnDelete", "QPushButton", "DELETE"},
        {"btnUpload", "QPushButton", "Upload"},
        {"btnDownload", "QPushButton", "Download"},
        {"btnLOCK", "QPushButton", "Lock"},
        {"btnUNLOCK", "QPushButton", "Unlock"},
        {"cbAutoRefresh", "QCheckBox", "Auto refresh"},
        {"PageControl1", "QTabWidget", nullptr},
        {"TabSheet2", "QWidget", nullptr},
        {"Memo2", "QAbstractScrollArea", nullptr},
        {"TabSheet1", "QWidget", nullptr},
        {"tv", "QAbstractItemView", nullptr},
        {"TabSheet3", "QWidget", nullptr},
        {"tr", "QTreeView", nullptr},
        {"StatusBar1", "QStatusBar", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The search goes through all descendants by objectName, so each control must carry its
        // member name as its object name. A missing one ends the whole test, and the rows after it
        // are not looked at.
        auto* widget = w->findChild<QWidget*>(QString::fromLatin1(c.Name));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->inherits(c.Class)) << widget->metaObject()->className();
        if (c.Text == nullptr)
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), c.Text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // QAbstractButton covers push buttons and check boxes alike, so "Auto refresh" is
            // compared here too.
            EXPECT_EQ(button->text(), c.Text);
        }
    }
    // The command buttons and the panes stand on the panel; the panes under their headings.
    for (QWidget* onPanel : std::initializer_list<QWidget*>{w->btnGo, w->Memo4, w->btnUNLOCK,
                                                            w->cbAutoRefresh, w->edHost})
        EXPECT_EQ(onPanel->parentWidget(), w->Panel1);
    // QRect::bottom() is the last row inside the rectangle, so this lets the label and the pane
    // share at most one pixel row: with the pane's top at 40, a label bottom of 40 passes and 41
    // fails.
    EXPECT_LT(w->Label5->geometry().bottom(), w->Memo4->geometry().top() + 1);
}

TEST(WindowStartup, PagesWithTheResourcesListInFront) {
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    ASSERT_EQ(w->PageControl1->count(), 4);
    EXPECT_EQ(w->PageControl1->tabText(0), "Response Body");
    EXPECT_EQ(w->PageControl1->tabText(1), "Response to Tree");
    EXPECT_EQ(w->PageControl1->tabText(2), "Resources List");
    EXPECT_EQ(w->PageControl1->tabText(3), "History");
    // The numbers in the sheet names do not follow the tab order: TabSheet2 is the first page and
    // TabSheet1 the second.
    EXPECT_EQ(w->PageControl1->widget(0), w->TabSheet2);
    EXPECT_EQ(w->PageControl1->widget(1), w->TabSheet1);
    EXPECT_EQ(w->PageControl1->widget(2), w->TabSheet3);
    EXPECT_EQ(w->PageControl1->currentIndex(), 2);
    // A tab widget hides the pages that are not in front, so a visible table confirms the current
    // index from the user's side.
    EXPECT_TRUE(w->tr->isVisible());
    EXPECT_TRUE(w->TabSheet2->isAncestorOf(w->Memo2));
    EXPECT_TRUE(w->TabSheet1->isAncestorOf(w->tv));
    EXPECT_TRUE(w->TabSheet3->isAncestorOf(w->tr));
}

TEST(WindowStartup, PaneWrappingAndScrollBars) {
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    EXPECT_EQ(w->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    for (QPlainTextEdit* pane : {w->Memo3, w->Memo4})
        EXPECT_EQ(pane->lineWrapMode(), QPlainTextEdit::NoWrap) << pane->objectName().toStdString();
    for (QAbstractScrollArea* pane :
         std::initializer_list<QAbstractScrollArea*>{w->Memo1, w->Memo2, w->Memo3, w->Memo4})
        EXPECT_EQ(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(w->Memo2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The response body never wraps: a line longer than the pane scrolls sideways.
    w->Memo2->SetBytes(std::string(2000, 'x') + "\r\nsecond");
    // Lets pending layout and resize events run, so that the scroll range is read in its settled
    // state.
    QCoreApplication::processEvents();
    // The CR LF pair counts as one line break: 2000 characters, the break, then "second" make two
    // lines. Had the long line been wrapped, there would be nothing to scroll to sideways and the
    // maximum below would be 0.
    EXPECT_EQ(w->Memo2->LineCount(), 2);
    EXPECT_GT(w->Memo2->horizontalScrollBar()->maximum(), 0);
}

TEST(WindowStartup, PasswordShowsOneStarPerCharacter) {
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    w->edPwd->setFocus();
    QTest::keyClicks(w->edPwd, "s3cret");
    EXPECT_EQ(w->edPwd->text(), "s3cret");
    // displayText() is what the field paints, text() what it holds. Qt normally takes the mask
    // character from the style, often a dot, so the star has to be set by the window.
    EXPECT_EQ(w->edPwd->displayText(), "******");
}

TEST(WindowStartup, GetListHoldsTheFocus) {
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    QApplication::setActiveWindow(w.get());
    // Asks the window, not the application, which of its children holds the focus.
    EXPECT_EQ(w->focusWidget(), w->btnGo);
}

TEST(WindowStartup, UpButtonIsAFlatPictureWithoutTooltip) {
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    EXPECT_TRUE(w->btnUp->autoRaise());
    EXPECT_EQ(w->btnUp->iconSize(), QSize(16, 16));
    const QImage picture = w->btnUp->icon().pixmap(16, 16).toImage();
    // An icon may deliver a smaller pixmap than asked for, and pixel() must not be called outside
    // the image, so the size is settled before the two pixels are read.
    ASSERT_EQ(picture.size(), QSize(16, 16));
    // Transparent around the picture, drawn inside it.
    EXPECT_EQ(qAlpha(picture.pixel(0, 15)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(5, 10)), 255);
    EXPECT_TRUE(w->btnUp->text().isEmpty());
    EXPECT_TRUE(w->btnUp->toolTip().isEmpty());
}

TEST(WindowStartup, ResourceTableSettings) {
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    const char* headings[] = {"Name",         "Type",     "Size",   "Lock Owner", "Created",
                              "LastModified", "Resource", "Status", "HREF"};
    const int widths[] = {100, 50, 50, 70, 100, 100, 100, 50, 200};
    const QAbstractItemModel* model = w->tr->model();
    // Must hold before the loop, which indexes both nine-entry arrays by column.
    ASSERT_EQ(model->columnCount(), 9);
    // The date columns are at least as wide as a date and time need.
    TResource dated;
    dated.FCreationDate = 46019.95762; // 28 December 2026, 22:58:59
    // Measured from the model's own text in the table's own font, so the expected width follows
    // the font in use instead of being a fixed number.
    const int dateWidth = w->tr->fontMetrics().horizontalAdvance(
        w->ResourceModel().CellText(dated, TResourceTableModel::colCreated));
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), headings[c]);
        if (c == TResourceTableModel::colCreated || c == TResourceTableModel::colLastModified) {
            // The listed width is only a floor here. If a date needs 130 pixels, a column of 130
            // to 259 passes; if it needs 90, the floor is the listed 100 and the widest allowed is
            // 179.
            EXPECT_GE(w->tr->columnWidth(c), std::max(widths[c], dateWidth)) << headings[c];
            EXPECT_LT(w->tr->columnWidth(c), 2 * dateWidth) << headings[c];
        } else {
            EXPECT_EQ(w->tr->columnWidth(c), widths[c]) << headings[c];
        }
    }
    // The mask drops the vertical part of the alignment, so a model that also asks for vertical
    // centring still passes.
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_FALSE(w->tr->header()->sectionsClickable());
    EXPECT_FALSE(w->tr->isSortingEnabled());
    EXPECT_EQ(w->tr->selectionBehavior(), QAbstractItemView::SelectRows);
    // Ctrl-click, Shift-click and Ctrl+A choose several rows.
    EXPECT_EQ(w->tr->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(w->tr->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The chosen row keeps its highlight while another control has the focus.
    EXPECT_EQ(w->tr->palette().color(QPalette::Inactive, QPalette::Highlight),
              w->tr->palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(w->tv->indentation(), 19);
}

TEST(WindowStartup, OnlyThePagesGrowWithTheWindow) {
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    // The rectangles are copies taken before the resize, to be compared with the geometry after
    // it.
    const QRect panel = w->Panel1->geometry();
    const QRect go = w->btnGo->geometry();
    const QRect pages = w->PageControl1->geometry();
    const int statusHeight = w->StatusBar1->height();
    EXPECT_EQ(panel.top(), 0);
    EXPECT_EQ(panel.height(), 172);
    // With top 0 and height 172 the panel's bottom() is 171, so pages starting at 172 touch it
    // without overlapping.
    EXPECT_LE(panel.bottom(), pages.top());
    EXPECT_LE(pages.bottom(), w->StatusBar1->geometry().top());
    EXPECT_EQ(w->StatusBar1->geometry().bottom(), w->height() - 1);

    w->resize(w->width() + 200, w->height() + 150);
    // The layout places the children while events are handled; without this the old geometry could
    // be read.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Panel1->height(), panel.height());
    EXPECT_EQ(w->btnGo->geometry(), go);
    // The pages take the whole gain, 150 in height and 200 in width, which leaves nothing for the
    // panel and the status bar to grow by in height.
    EXPECT_EQ(w->PageControl1->height(), pages.height() + 150);
    EXPECT_EQ(w->PageControl1->width(), pages.width() + 200);
    EXPECT_EQ(w->StatusBar1->height(), statusHeight);
}

} // namespace
} // namespace zyn::test
