#pragma once
// The resource table's Size column shows whole numbers. A number cut to its
// first digits ("2147…" for 2147483648) reads as a much smaller size, so the
// column is widened to the longest size of a listing, and when the user
// narrows it the number loses its first digits behind the ellipsis instead.
#include <QStyledItemDelegate>

class QTreeView;

namespace zyn {

class TResourceTableModel;

// Draws its column's text cut on the left when it does not fit.
class TLeftElideDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;
};

// Puts a TLeftElideDelegate on the view's Size column.
void CutSizesOnTheLeft(QTreeView* View);

// Widens the Size column, never narrows it, so that the longest size of the
// model's rows shows whole.
void FitSizeColumn(QTreeView* View, const TResourceTableModel& Model);

} // namespace zyn
