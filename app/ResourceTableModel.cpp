/*
 * Keeps a sorted list of a manager's resources and answers the view from it. Fill and Clear change
 * the rows inside a model reset; data finds the record through Resource and gets its text from
 * CellText. Headings, widths and heading alignment come from one constant table indexed by column.
 */
#include "app/ResourceTableModel.h"

#include "app/DateText.h"
#include "app/ResourceOrder.h"
#include "app/Utf8.h"

#include <algorithm>
#include <array>

namespace zyn {

namespace {

struct TColumnInfo {
    const char* Heading;
    int Width;
    bool RightAligned;
};

// The entries must stand in the order of TColumn, whose values index this array. One entry too
// many does not compile, but one too few does and leaves a null heading at the end.
constexpr std::array<TColumnInfo, TResourceTableModel::ColumnCount> Columns = {{
    {"Name", 100, false},
    {"Type", 50, false},
    {"Size", 50, true},
    {"Lock Owner", 70, false},
    {"Created", 100, false},
    {"LastModified", 100, false},
    {"Resource", 100, false},
    {"Status", 50, false},
    {"HREF", 200, false},
}};

} // namespace

TResourceTableModel::TResourceTableModel(QObject* Parent) : QAbstractTableModel(Parent) {}

// A column outside the table, such as -1 or 9, gets width 0 instead of an out-of-range read.
int TResourceTableModel::ColumnWidth(int Column) {
    return (Column >= 0 && Column < ColumnCount) ? Columns[static_cast<std::size_t>(Column)].Width
                                                 : 0;
}

void TResourceTableModel::Fill(const TCustomResourceManager& Manager) {
    // The kind of each row is looked up once, not at every comparison: a
    // record without a collection flag upper-cases its content type to tell.
    struct TKey {
        bool Dir;
        TResourcePtr Res;
    };
    std::vector<TKey> keys;
    // A negative count cast to size_t would ask for an enormous reserve, hence the max with 0.
    keys.reserve(static_cast<std::size_t>(std::max(Manager.Count(), 0)));
    // Empty records are skipped and the rest get sorted, so a row number is not the manager's
    // index. The braces evaluate left to right: the kind is read before res is moved away.
    for (std::int32_t i = 0; i < Manager.Count(); ++i)
        if (TResourcePtr res = Manager.GetResource(i))
            keys.push_back({IsDirectory(*res), std::move(res)});
    // Names that differ only in ASCII case compare as equal, and the stable sort keeps those in
    // the manager's order.
    std::stable_sort(keys.begin(), keys.end(), [](const TKey& A, const TKey& B) {
        return CompareListOrder(A.Dir, A.Res->FName, B.Dir, B.Res->FName) < 0;
    });
    std::vector<TResourcePtr> rows;
    rows.reserve(keys.size());
    for (TKey& key : keys)
        rows.push_back(std::move(key.Res));

    // The new rows are complete by now, so the reset spans only the swap. Views drop their indexes
    // and selection here; changing FRows outside such a pair would leave them with stale rows.
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

void TResourceTableModel::Clear() {
    beginResetModel();
    FRows.clear();
    endResetModel();
}

// Row counts in table order; a row outside the list gives null, which callers must check for.
TResourcePtr TResourceTableModel::Resource(int Row) const {
    if (Row < 0 || static_cast<std::size_t>(Row) >= FRows.size())
        return nullptr;
    return FRows[static_cast<std::size_t>(Row)];
}

QString TResourceTableModel::CellText(const TResource& R, int Column) const {
    switch (Column) {
    case colName:
        return Utf8(R.FName);
    case colType:
        return IsDirectory(R) ? QStringLiteral("Dir") : QString();
    case colSize:
        // A collection's size cell stays blank whatever length its record holds.
        return IsDirectory(R) ? QString() : QString::number(R.FContentLength);
    case colLockOwner:
        return Utf8(R.FLockEntry.FOwner);
    case colCreated:
        return DateTimeText(R.FCreationDate, FLocale);
    case colLastModified:
        return DateTimeText(R.FLastModified, FLocale);
    case colResource:
        return Utf8(R.FPath);
    case colStatus:
        return Utf8(StatusText(R));
    case colHRef:
        return Utf8(R.FHRef);
    default:
        return {};
    }
}

// A valid parent is a cell, and cells in a table have no children, so the answer is 0; otherwise a
// tree-like view would find the whole table again under each cell.
int TResourceTableModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TResourceTableModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : ColumnCount;
}

QVariant TResourceTableModel::data(const QModelIndex& Index, int Role) const {
    // An index from another model, such as a sorting proxy, is refused because its row numbers may
    // mean other records.
    if (!Index.isValid() || Index.model() != this)
        return {};
    const TResourcePtr res = Resource(Index.row());
    if (!res)
        return {};
    switch (Role) {
    case Qt::DisplayRole:
        return CellText(*res, Index.column());
    case Qt::TextAlignmentRole:
        // Cells test for the size column directly while headings read RightAligned from Columns:
        // to right-align another column, change both places.
        if (Index.column() == colSize)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant TResourceTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    // The bounds are checked before Section is used as an index; row headings get no data.
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= ColumnCount)
        return {};
    const TColumnInfo& info = Columns[static_cast<std::size_t>(Section)];
    if (Role == Qt::DisplayRole)
        return QString::fromLatin1(info.Heading);
    if (Role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment((info.RightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags TResourceTableModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    // Selectable and enabled, never editable: names are not edited in place.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace zyn
