/*
 * Keeps a window's layout in QSettings: its geometry, the states of its splitters and the section
 * widths of its table and tree headers. Saving and restoring walk the same children and share one
 * header filter, so a key written under an object name is looked up again under that name.
 * Children without a name are skipped both ways, since their keys would collide.
 */
#include "app/WindowState.h"

#include <QHeaderView>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

namespace zyn {

namespace {

const QString Geometry = QStringLiteral("window/geometry");
const QString Splitters = QStringLiteral("window/splitters/");
const QString Columns = QStringLiteral("window/columns/");

// The column header of each named table or tree with its headings shown.
template <class F> void ForEachHeader(const QWidget& Window, F&& Visit) {
    for (QAbstractItemView* view : Window.findChildren<QAbstractItemView*>()) {
        QHeaderView* header = nullptr;
        if (auto* tree = qobject_cast<QTreeView*>(view))
            header = tree->header();
        else if (auto* table = qobject_cast<QTableView*>(view))
            header = table->horizontalHeader();
        // isHidden() tells whether the header itself was hidden, not whether the window is on
        // screen, so this also works before the window is shown.
        if (header != nullptr && !header->isHidden() && !view->objectName().isEmpty())
            Visit(view->objectName(), *header);
    }
}

} // namespace

void SaveWindowState(QSettings& Settings, const QWidget& Window) {
    Settings.setValue(Geometry, Window.saveGeometry());
    for (const QSplitter* splitter : Window.findChildren<QSplitter*>())
        if (!splitter->objectName().isEmpty())
            Settings.setValue(Splitters + splitter->objectName(), splitter->saveState());
    ForEachHeader(Window, [&](const QString& Name, QHeaderView& Header) {
        QList<QVariant> widths;
        for (int c = 0; c < Header.count(); ++c)
            widths.append(Header.sectionSize(c));
        Settings.setValue(Columns + Name, widths);
    });
}

bool RestoreWindowState(QSettings& Settings, QWidget& Window) {
    for (QSplitter* splitter : Window.findChildren<QSplitter*>())
        if (const QVariant state = Settings.value(Splitters + splitter->objectName());
            !splitter->objectName().isEmpty() && state.isValid())
            splitter->restoreState(state.toByteArray());
    // A stored width of 0, which a hidden section reports, or one that is no number is skipped, so
    // no column is squeezed to nothing.
    ForEachHeader(Window, [&](const QString& Name, QHeaderView& Header) {
        const QList<QVariant> widths = Settings.value(Columns + Name).toList();
        for (int c = 0; c < Header.count() && c < widths.size(); ++c)
            if (const int width = widths[c].toInt(); width > 0)
                Header.resizeSection(c, width);
    });
    const QByteArray geometry = Settings.value(Geometry).toByteArray();
    return !geometry.isEmpty() && Window.restoreGeometry(geometry);
}

} // namespace zyn
