#include "app/TableColumns.h"

#include "app/ResourceTableModel.h"

#include <QDate>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace zyn {

namespace {

// The item views keep this margin on either side of a cell's text.
int CellMargin(const QTreeView* View) {
    return 2 * (View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 1) + 4;
}

void Widen(QTreeView* View, int Column, int Needed) {
    if (Needed > View->columnWidth(Column))
        View->setColumnWidth(Column, Needed);
}

// A date-time value (days since 30 December 1899) of a day and time.
double DaysOf(const QDate& Day, int Hour, int Minute, int Second) {
    return static_cast<double>(QDate(1899, 12, 30).daysTo(Day)) +
           (Hour * 3600 + Minute * 60 + Second) / 86400.0;
}

} // namespace

void FitDateColumns(QTreeView* View, const TResourceTableModel& Model) {
    // The widest dates of a year: two-digit days and months, a morning and an
    // evening time (the locale may write either wider).
    TResource sample;
    int widest = 0;
    for (const double when :
         {DaysOf(QDate(2026, 12, 28), 22, 58, 58), DaysOf(QDate(2026, 12, 28), 10, 58, 58),
          DaysOf(QDate(2026, 9, 28), 23, 48, 48)}) {
        sample.FCreationDate = when;
        widest = std::max(widest, View->fontMetrics().horizontalAdvance(
                                      Model.CellText(sample, TResourceTableModel::colCreated)));
    }
    for (const int column : {TResourceTableModel::colCreated, TResourceTableModel::colLastModified})
        Widen(View, column, widest + CellMargin(View));
}

void FitNameColumn(QTreeView* View, const TResourceTableModel& Model) {
    // The text with the most bytes stands for the widest; a bounded number
    // of rows is looked at, so a huge listing costs no more.
    constexpr int MaxRowsLooked = 5000;
    const int rows = std::min(Model.rowCount(), MaxRowsLooked);
    struct TColumn {
        int Column;
        std::size_t (*Length)(const TResource&);
    };
    const TColumn columns[] = {
        {TResourceTableModel::colName, [](const TResource& R) { return R.FName.size(); }},
        {TResourceTableModel::colResource, [](const TResource& R) { return R.FPath.size(); }},
        {TResourceTableModel::colHRef, [](const TResource& R) { return R.FHRef.size(); }},
    };
    for (const TColumn& c : columns) {
        int longestRow = -1;
        std::size_t longest = 0;
        for (int row = 0; row < rows; ++row) {
            const std::size_t length = c.Length(*Model.Resource(row));
            if (length > longest) {
                longest = length;
                longestRow = row;
            }
        }
        if (longestRow < 0)
            continue;
        const QString text = Model.CellText(*Model.Resource(longestRow), c.Column);
        const int room =
            std::max(TResourceTableModel::ColumnWidth(c.Column), View->viewport()->width() / 3);
        Widen(View, c.Column,
              std::min(room, View->fontMetrics().horizontalAdvance(text) + CellMargin(View)));
    }
}

} // namespace zyn
