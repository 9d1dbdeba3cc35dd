#pragma once
// The window's edit boxes and host box are drawn like its panes, tree and
// table: a flat one-pixel border instead of the style's sunken frame.
class QComboBox;
class QLineEdit;
class QString;

namespace zyn {

void FlatField(QLineEdit* Edit);
void FlatField(QComboBox* Box);

// The width at which a flat Edit shows Sample whole, the cursor after it.
int WidthToShow(const QLineEdit* Edit, const QString& Sample);

} // namespace zyn
