#pragma once
// The window's size and place, its splitters and its tables' column widths,
// kept in the program's settings between runs. Splitters and tables are
// found among the window's children and kept by their object names, so
// that new ones are kept too; a column count that changed since keeps the
// widths of the columns that are still there.
class QSettings;
class QWidget;

namespace zyn {

void SaveWindowState(QSettings& Settings, const QWidget& Window);
// True when a size and place were restored.
bool RestoreWindowState(QSettings& Settings, QWidget& Window);

} // namespace zyn
