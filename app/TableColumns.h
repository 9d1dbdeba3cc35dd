#pragma once
// The resource table's Name and date columns are as wide as their texts
// need: a date shows whole at the start, and names up to a share of the
// table's width show whole after each listing. They are only ever widened,
// never narrowed behind the user's back.
class QTreeView;

namespace zyn {

class TResourceTableModel;

// Makes both date columns wide enough for any date in the user's locale.
void FitDateColumns(QTreeView* View, const TResourceTableModel& Model);

// Widens the Name column for the longest name of the model's rows, up to a
// third of the table's width (any name at a large window size).
void FitNameColumn(QTreeView* View, const TResourceTableModel& Model);

} // namespace zyn
