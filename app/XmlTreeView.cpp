/*
 * Shows the flat rows of a TXmlTreeModel as a tree inside a table view. The delegate paints each
 * row's branch cells from the item's depth, siblings and children, then the text to the right of
 * them. Clicks and keys are turned into SetExpanded calls; the model then inserts or removes rows,
 * and painting reads the new state from it. No expansion state is kept in the view. Painting, size
 * hints and the hit test for the arrow each compute offsets from depth and indentation, so a
 * change to one must be made in all three.
 */
#include "app/XmlTreeView.h"

#include "app/XmlTreeModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace zyn {

namespace {

// Draws the branch cells in front of a row's text, then the text after them.
class TBranchDelegate final : public QStyledItemDelegate {
public:
    TBranchDelegate(TXmlTreeView* View) : QStyledItemDelegate(View), FView(View) {}

    // A row at depth 2 with an indentation of 20 has cells at 0, 20 and 40 from its left edge, and
    // its text starts at 60. The last cell belongs to the item itself, the ones before it to its
    // ancestors' lines.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        const TXmlTreeModel* model = FView->TreeModel();
        const int row = Index.row();
        const int depth = model->Depth(row);
        const int indent = FView->indentation();
        const int textLeft = Option.rect.left() + (depth + 1) * indent;

        // Only the cells in view are drawn: a document may nest very deep.
        const QRect visible = FView->viewport()->rect();
        // One spare cell is kept on each side. Scrolled right by 100 with an indentation of 20,
        // the first cell is 100 / 20 - 1 = 4. The division needs an indentation above 0, which
        // setIndentation sees to.
        const int firstCell = std::max(0, (visible.left() - Option.rect.left()) / indent - 1);
        const int lastCell = std::min(depth, (visible.right() - Option.rect.left()) / indent + 1);
        QStyle* style = FView->style();
        for (int level = firstCell; level <= lastCell; ++level) {
            QStyleOption branch;
            branch.initFrom(FView);
            branch.rect = QRect(Option.rect.left() + level * indent, Option.rect.top(), indent,
                                Option.rect.height());
            // Clears what initFrom took over from the widget, so that only the flags set below
            // decide the branch's shape.
            branch.state = QStyle::State_None;
            if (level < depth) {
                // A line passes through when the ancestor at the next level goes on below.
                if (model->HasNextSibling(row, level + 1))
                    branch.state |= QStyle::State_Sibling;
            } else {
                branch.state |= QStyle::State_Item;
                if (model->HasNextSibling(row, depth))
                    branch.state |= QStyle::State_Sibling;
                if (model->ChildCount(row) > 0)
                    branch.state |= QStyle::State_Children;
                if (model->IsExpanded(row))
                    branch.state |= QStyle::State_Open;
            }
            if (level < depth && !(branch.state & QStyle::State_Sibling))
                continue; // nothing passes through this cell
            style->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, Painter, FView);
        }

        QStyleOptionViewItem text = Option;
        text.rect.setLeft(textLeft);
        QStyledItemDelegate::paint(Painter, text, Index);
    }

    // Adds the width that paint puts in front of the text, so a column sized to its contents does
    // not cut labels off.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        size.rwidth() += (FView->TreeModel()->Depth(Index.row()) + 1) * FView->indentation();
        return size;
    }

private:
    TXmlTreeView* FView;
};

} // namespace

TXmlTreeView::TXmlTreeView(QWidget* Parent) : QTableView(Parent) {
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The rows are one column wide; scrolling by item would jump over that whole column.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTabKeyNavigation(false);
    // The view does not own its delegate; the delegate is deleted with the view because the view
    // is its parent.
    setItemDelegate(new TBranchDelegate(this));
    UpdateRowHeight();
}

void TXmlTreeView::setIndentation(int Pixels) {
    FIndentation = std::max(1, Pixels);
    viewport()->update();
}

// A font 15 pixels high gives rows of 18; one of 12 gives the minimum of 16.
void TXmlTreeView::UpdateRowHeight() {
    verticalHeader()->setDefaultSectionSize(std::max(16, fontMetrics().height() + 3));
}

void TXmlTreeView::changeEvent(QEvent* Event) {
    QTableView::changeEvent(Event);
    if (Event->type() == QEvent::FontChange)
        UpdateRowHeight();
}

// The model must be set through here: FModel and the table's own model have to be the same object,
// as rows of one are looked up in the other.
void TXmlTreeView::SetTreeModel(TXmlTreeModel* Model) {
    FModel = Model;
    setModel(Model);
}

// The cell at the item's own depth. visualRect counts in viewport coordinates with scrolling
// included, as the mouse positions do.
QRect TXmlTreeView::ArrowRect(int Row) const {
    if (!FModel)
        return {};
    const QRect row = visualRect(FModel->index(Row, 0));
    return QRect(row.left() + FModel->Depth(Row) * indentation(), row.top(), indentation(),
                 row.height());
}

void TXmlTreeView::Toggle(int Row) {
    if (FModel && FModel->ChildCount(Row) > 0)
        FModel->SetExpanded(Row, !FModel->IsExpanded(Row));
}

// A press in the arrow cell is used up here even for an item without children, which then only
// becomes the current one.
void TXmlTreeView::mousePressEvent(QMouseEvent* Event) {
    const QModelIndex index = indexAt(Event->position().toPoint());
    if (index.isValid() && Event->button() == Qt::LeftButton &&
        ArrowRect(index.row()).contains(Event->position().toPoint())) {
        setCurrentIndex(index);
        Toggle(index.row());
        return;
    }
    QTableView::mousePressEvent(Event);
}

// The second press of a quick pair arrives here instead of in mousePressEvent. Two quick clicks on
// the arrow therefore toggle twice, while a double click on the text toggles once.
void TXmlTreeView::mouseDoubleClickEvent(QMouseEvent* Event) {
    const QModelIndex index = indexAt(Event->position().toPoint());
    if (index.isValid() && Event->button() == Qt::LeftButton) {
        Toggle(index.row());
        return;
    }
    QTableView::mouseDoubleClickEvent(Event);
}

void TXmlTreeView::keyPressEvent(QKeyEvent* Event) {
    const QModelIndex current = currentIndex();
    if (FModel && current.isValid()) {
        const int row = current.row();
        switch (Event->key()) {
        case Qt::Key_Left:
            // Left on an item that is collapsed or has no children goes to its parent; on the
            // top-level item it does nothing.
            if (FModel->IsExpanded(row))
                FModel->SetExpanded(row, false);
            else if (const int parent = FModel->ParentRow(row); parent >= 0)
                setCurrentIndex(FModel->index(parent, 0));
            return;
        case Qt::Key_Right:
            // An expanded item's first child stands in the very next row, so row + 1 exists here.
            if (FModel->ChildCount(row) > 0 && !FModel->IsExpanded(row))
                FModel->SetExpanded(row, true);
            else if (FModel->IsExpanded(row))
                setCurrentIndex(FModel->index(row + 1, 0));
            return;
        case Qt::Key_Plus:
            // SetExpanded itself ignores items without children and those already in the wanted
            // state, so plus and minus need no test.
            FModel->SetExpanded(row, true);
            return;
        case Qt::Key_Minus:
            FModel->SetExpanded(row, false);
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(Event);
}

} // namespace zyn
