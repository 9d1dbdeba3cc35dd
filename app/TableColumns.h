#pragma once
// The resource table's columns of names and dates are as wide as their
// texts need: a date shows whole at the start, and names, server paths and
// hrefs up to a share of the table's width show whole after each listing.
// They are only ever widened, never narrowed behind the user's back.
class QTreeView;

namespace zyn {

class TResourceTableModel;

// Makes both date columns wide enough for any date in the user's locale.
void FitDateColumns(QTreeView* View, const TResourceTableModel& Model);

// Widens the Name, Resource and HREF columns for the longest text of the
// model's rows in each, up to a third of the table's width apiece.
void FitNameColumn(QTreeView* View, const TResourceTableModel& Model);

} // namespace zyn
