#pragma once
// The program's names as the desktop knows it: the application and
// organisation names that place its settings, the desktop file that the
// window belongs to, and its icon.
#include <QString>

namespace zyn {

// The desktop file's and the icon's name (the AppStream component id).
extern const QString DesktopId;

// Sets the names; before the application object exists.
void SetProgramIdentity();
// The window icon, from the installed theme or, when the program runs from
// its build folder, the copy built into it. After the application object exists.
void SetProgramIcon();

} // namespace zyn
