#include "app/SizeColumn.h"

#include "app/ResourceTableModel.h"

#include <QStyle>
#include <QTreeView>

namespace zyn {

namespace {

int DecimalLength(std::int64_t Value) {
    int length = Value < 0 ? 2 : 1;
    for (; Value <= -10 || Value >= 10; Value /= 10)
        ++length;
    return length;
}

} // namespace

void TLeftElideDelegate::initStyleOption(QStyleOptionViewItem* Option,
                                         const QModelIndex& Index) const {
    QStyledItemDelegate::initStyleOption(Option, Index);
    Option->textElideMode = Qt::ElideLeft;
}

void CutSizesOnTheLeft(QTreeView* View) {
    View->setItemDelegateForColumn(TResourceTableModel::colSize, new TLeftElideDelegate(View));
}

void FitSizeColumn(QTreeView* View, const TResourceTableModel& Model) {
    // The longest text is the widest: the digits of a face share one width.
    // Only a row that would be the new longest is asked whether it is a
    // collection (which shows no size), as that may cost a text comparison.
    int longest = 0;
    TResourcePtr widest;
    for (int row = 0; row < Model.rowCount(); ++row) {
        const TResourcePtr res = Model.Resource(row);
        const int length = DecimalLength(res->FContentLength);
        if (length > longest && !IsDirectory(*res)) {
            longest = length;
            widest = res;
        }
    }
    if (!widest)
        return;
    const QString text = Model.CellText(*widest, TResourceTableModel::colSize);
    // The item views keep this margin on either side of a cell's text.
    const int margin = View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 1;
    const int needed = View->fontMetrics().horizontalAdvance(text) + 2 * margin + 2;
    if (needed > View->columnWidth(TResourceTableModel::colSize))
        View->setColumnWidth(TResourceTableModel::colSize, needed);
}

} // namespace zyn
