#pragma once
// The resource table's model: one row per listed resource, in the window's
// order (collections first, then by name), with the nine column values. Rows
// share the records with the manager, so a row stays readable after the
// manager's list has been emptied by the next listing.
#include "webdav/ZynResManager.h"

#include <QAbstractTableModel>
#include <QLocale>

#include <vector>

namespace zyn {

class TResourceTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        colName,
        colType,
        colSize,
        colLockOwner,
        colCreated,
        colLastModified,
        colResource,
        colStatus,
        colHRef,
        ColumnCount
    };
    static int ColumnWidth(int Column);

    explicit TResourceTableModel(QObject* Parent = nullptr);

    // Replaces the rows by the manager's resources, sorted into table order.
    void Fill(const TCustomResourceManager& Manager);
    void Clear();
    TResourcePtr Resource(int Row) const;

    // The text of one cell, as shown.
    QString CellText(const TResource& R, int Column) const;

    // The locale of the date columns; the user's own unless a test sets one.
    void SetLocale(const QLocale& Locale) { FLocale = Locale; }

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
    std::vector<TResourcePtr> FRows;
    QLocale FLocale = QLocale::system();
};

} // namespace zyn
