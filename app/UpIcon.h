#pragma once
// The 16 x 16 picture of the UP button: a folder with an arrow pointing up.
#include <QIcon>
#include <QPixmap>

namespace zyn {

QPixmap UpFolderPixmap();
QIcon UpFolderIcon();

} // namespace zyn
