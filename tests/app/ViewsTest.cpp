// The response body pane and the XML tree view as a user drives them: line
// ends, selection and copying, big and long contents; opening and closing
// items with the mouse and the keys.
#include "WindowFixture.h"

#include "app/ExchangeText.h"
#include "app/TextPane.h"
#include "app/XmlTreeView.h"

#include <QClipboard>
#include <QScrollBar>

namespace zyn::test {
namespace {

TEST(TextPane, LinesEndAtCrLfCrAndLf) {
    TTextPane pane;
    const struct {
        std::string_view Bytes;
        std::vector<QString> Lines;
    } cases[] = {
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"ends\n", {"ends", ""}},
        {"\r\n\r\n", {"", "", ""}},
        {"", {""}},
        {"caf\xC3\xA9 \xFF", {QString::fromUtf8("caf\xC3\xA9 ") + QChar(0xFFFD)}},
    };
    for (const auto& c : cases) {
        pane.SetBytes(c.Bytes);
        ASSERT_EQ(pane.LineCount(), static_cast<int>(c.Lines.size()));
        for (int i = 0; i < pane.LineCount(); ++i)
            EXPECT_EQ(pane.Line(i), c.Lines[static_cast<std::size_t>(i)]);
        EXPECT_EQ(pane.toPlainText(), BodyText(c.Bytes));
    }
}

TEST(TextPane, SelectAllCopyAndWordByDoubleClick) {
    TTextPane pane;
    pane.resize(300, 120);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.SetBytes("first line\r\nsecond line");
    EXPECT_TRUE(pane.SelectedText().isEmpty());
    pane.setFocus();
    QTest::keySequence(&pane, QKeySequence::SelectAll);
    EXPECT_EQ(pane.SelectedText(), "first line\nsecond line");
    QTest::keySequence(&pane, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "first line\nsecond line");

    // A double-click on "second" takes that word.
    const QFontMetrics fm(pane.font());
    const QPoint atSecond(3 + 2 * fm.horizontalAdvance(u'M'),
                          fm.lineSpacing() + fm.lineSpacing() / 2);
    QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, atSecond);
    EXPECT_EQ(pane.SelectedText(), "second");
    // A new content drops the selection.
    pane.SetBytes("other");
    EXPECT_TRUE(pane.SelectedText().isEmpty());
}

TEST(TextPane, BigAndLongContentsScrollAndDraw) {
    TTextPane pane;
    pane.resize(400, 200);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    std::string big;
    for (int i = 0; i < 1000000; ++i)
        big += "<D:href>/dav/file" + std::to_string(i) + "</D:href>\r\n";
    pane.SetBytes(big);
    EXPECT_EQ(pane.LineCount(), 1000001);
    EXPECT_EQ(pane.Line(999999), "<D:href>/dav/file999999</D:href>");
    pane.setFocus();
    QTest::keyClick(&pane, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(pane.verticalScrollBar()->value(), pane.verticalScrollBar()->maximum());
    EXPECT_GT(pane.verticalScrollBar()->maximum(), 999000);
    pane.viewport()->repaint();

    // One line of 4 MB, as servers that send a listing on one line do.
    pane.SetBytes(std::string(4 << 20, 'x'));
    EXPECT_EQ(pane.LineCount(), 1);
    EXPECT_GT(pane.horizontalScrollBar()->maximum(), 4 << 20);
    pane.horizontalScrollBar()->setValue(pane.horizontalScrollBar()->maximum());
    pane.viewport()->repaint();
    const QImage picture = pane.grab().toImage();
    EXPECT_FALSE(picture.isNull());
}

std::unique_ptr<TZynXMLNode> SmallTree() {
    // root > a > (b, c > d), e
    auto root = std::make_unique<TZynXMLNode>();
    auto* a = new TZynXMLNode;
    auto* c = new TZynXMLNode;
    a->AddChild(new TZynXMLNode);
    a->AddChild(c);
    c->AddChild(new TZynXMLNode);
    root->AddChild(a);
    root->AddChild(new TZynXMLNode);
    return root;
}

TEST(XmlTreeView, ArrowsClickAndKeysOpenAndCloseItems) {
    TXmlTreeModel model;
    TXmlTreeView view;
    view.SetTreeModel(&model);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto tree = SmallTree();
    model.Load(tree.get());
    ASSERT_EQ(model.rowCount(), 6); // root, a, b, c, d, e

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.ArrowRect(1).center());
    EXPECT_FALSE(model.IsExpanded(1));
    EXPECT_EQ(model.rowCount(), 3); // root, a, e
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.ArrowRect(1).center());
    EXPECT_EQ(model.rowCount(), 6);

    // A click on the text chooses the row and opens nothing.
    const QRect text = view.visualRect(model.index(3, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      QPoint(text.right() - 5, text.center().y()));
    EXPECT_EQ(view.currentIndex().row(), 3);
    EXPECT_EQ(model.rowCount(), 6);

    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Left); // c closes
    EXPECT_EQ(model.rowCount(), 5);
    QTest::keyClick(&view, Qt::Key_Left); // then the choice moves to its parent a
    EXPECT_EQ(view.currentIndex().row(), 1);
    QTest::keyClick(&view, Qt::Key_Left); // a closes
    EXPECT_EQ(model.rowCount(), 3);
    QTest::keyClick(&view, Qt::Key_Right); // a opens, c still closed
    EXPECT_EQ(model.rowCount(), 5);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {},
                       view.visualRect(model.index(3, 0)).center());
    EXPECT_TRUE(model.IsExpanded(3)); // a double-click opens c
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_FALSE(view.grab().isNull());
}

} // namespace
} // namespace zyn::test
