#include "app/XmlTreeModel.h"

#include "xml/ZynXML.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace zyn {

namespace {

// The parts of a node's Describe line around its three texts.
constexpr std::size_t LabelFrame = sizeof("[] Attributes () Value ()") - 1;

std::size_t LabelLength(const TZynXMLNode& Node) {
    return LabelFrame + Node.FName.size() + Node.FAttributes.size() + Node.FValue.size();
}

// A copy of Root's tree, made without nesting calls.
std::unique_ptr<TZynXMLNode> CopyTree(const TZynXMLNode& Root) {
    auto copy = std::make_unique<TZynXMLNode>();
    std::vector<std::pair<const TZynXMLNode*, TZynXMLNode*>> pending{{&Root, copy.get()}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        to->SetName(from->FName.view());
        to->FAttributes = from->FAttributes;
        to->FValue = from->FValue;
        to->FSelfClosed = from->FSelfClosed;
        for (const TZynXMLNode* child : from->FChildren) {
            auto* made = new TZynXMLNode;
            to->AddChild(made);
            pending.push_back({child, made});
        }
    }
    return copy;
}

} // namespace

TXmlTreeModel::TXmlTreeModel(QObject* Parent) : QAbstractListModel(Parent) {}

TXmlTreeModel::~TXmlTreeModel() = default;

void TXmlTreeModel::Load(std::unique_ptr<TZynXMLTree> Tree) {
    const TZynXMLNode* root = Tree ? &Tree->Root() : nullptr;
    Show(root, std::move(Tree), nullptr);
}

void TXmlTreeModel::Clear() {
    Load(std::unique_ptr<TZynXMLTree>());
}

void TXmlTreeModel::Load(const TZynXMLNode* Root) {
    std::unique_ptr<TZynXMLNode> copy = Root ? CopyTree(*Root) : nullptr;
    const TZynXMLNode* root = copy.get();
    Show(root, nullptr, std::move(copy));
}

void TXmlTreeModel::Show(const TZynXMLNode* Root, std::unique_ptr<TZynXMLTree> Tree,
                         std::unique_ptr<TZynXMLNode> Copy) {
    // The new items are built in the buffer of the load before last, which
    // a listing of the same collection fills again without asking the
    // system for fresh memory; the current ones become the spares.
    std::vector<TItem>& items = FSpareItems;
    items.clear();
    if (Root != nullptr) {
        items.reserve(FItems.size());
        // Depth first without recursion: a document nested very deep must
        // not exhaust the stack. Each entry is a node whose item is made and
        // whose children are being visited.
        struct TVisit {
            const TZynXMLNode* Node;
            std::uint32_t Item;
            int NextChild;
        };
        std::vector<TVisit> path;
        auto add = [&](const TZynXMLNode* Node, std::uint32_t Parent, std::uint32_t Depth) {
            const auto index = static_cast<std::uint32_t>(items.size());
            items.push_back({Node, Parent, Depth, 0, 0, false, true});
            path.push_back({Node, index, 0});
        };
        add(Root, 0, 0);
        items[0].LastChild = true;
        while (!path.empty()) {
            TVisit& visit = path.back();
            const TZynXMLNodes& children = visit.Node->FChildren;
            if (visit.NextChild < children.Count()) {
                const TZynXMLNode* child = children.begin()[visit.NextChild++];
                const std::uint32_t parent = visit.Item;
                ++items[parent].ChildCount;
                add(child, parent, items[parent].Depth + 1);
                continue;
            }
            items[visit.Item].End = static_cast<std::uint32_t>(items.size());
            path.pop_back();
        }
        // The last child of each item is the one whose end is its parent's end.
        for (std::uint32_t i = 1; i < items.size(); ++i)
            items[i].LastChild = items[i].End == items[items[i].Parent].End;
    }
    beginResetModel();
    FItems.swap(items);
    FRows.resize(FItems.size());
    std::iota(FRows.begin(), FRows.end(), 0u);
    // The nodes of the items before go only now, when nothing points at them.
    std::swap(FTree, Tree);
    std::swap(FCopy, Copy);
    endResetModel();
    items.clear();
    Tree.reset();
    Copy.reset();
    if (Root == nullptr) {
        // Emptied for good: give the memory back.
        FSpareItems = {};
    }
}

const TXmlTreeModel::TItem* TXmlTreeModel::ItemAt(int Row) const {
    if (Row < 0 || static_cast<std::size_t>(Row) >= FRows.size())
        return nullptr;
    return &FItems[ItemIndex(Row)];
}

std::string TXmlTreeModel::Label(int Row) const {
    const TItem* item = ItemAt(Row);
    return item ? item->Node->Describe() : std::string();
}

int TXmlTreeModel::Depth(int Row) const {
    const TItem* item = ItemAt(Row);
    return item ? static_cast<int>(item->Depth) : -1;
}

int TXmlTreeModel::ChildCount(int Row) const {
    const TItem* item = ItemAt(Row);
    return item ? static_cast<int>(item->ChildCount) : 0;
}

bool TXmlTreeModel::IsExpanded(int Row) const {
    const TItem* item = ItemAt(Row);
    return item && item->ChildCount > 0 && item->Expanded;
}

int TXmlTreeModel::ParentRow(int Row) const {
    const TItem* item = ItemAt(Row);
    if (!item || item->Depth == 0)
        return -1;
    // The parent is in view whenever the child is, and rows keep document order.
    const auto it = std::lower_bound(FRows.begin(), FRows.begin() + Row, item->Parent);
    return static_cast<int>(it - FRows.begin());
}

bool TXmlTreeModel::HasNextSibling(int Row, int Level) const {
    const TItem* item = ItemAt(Row);
    if (!item || Level < 0 || static_cast<std::uint32_t>(Level) > item->Depth)
        return false;
    std::uint32_t index = ItemIndex(Row);
    while (FItems[index].Depth > static_cast<std::uint32_t>(Level))
        index = FItems[index].Parent;
    return !FItems[index].LastChild;
}

void TXmlTreeModel::SetExpanded(int Row, bool Expanded) {
    const TItem* item = ItemAt(Row);
    if (!item || item->ChildCount == 0 || item->Expanded == Expanded)
        return;
    const std::uint32_t index = ItemIndex(Row);
    const auto first = FRows.begin() + Row + 1;
    if (!Expanded) {
        // The descendants in view stand right after the item.
        const auto last = std::lower_bound(first, FRows.end(), item->End);
        const int count = static_cast<int>(last - first);
        FItems[index].Expanded = false;
        if (count == 0)
            return;
        beginRemoveRows({}, Row + 1, Row + count);
        FRows.erase(first, last);
        endRemoveRows();
        return;
    }
    // The descendants that come into view: all but those under collapsed items.
    std::vector<std::uint32_t> shown;
    for (std::uint32_t j = index + 1; j < item->End;) {
        shown.push_back(j);
        j = (FItems[j].ChildCount > 0 && !FItems[j].Expanded) ? FItems[j].End : j + 1;
    }
    FItems[index].Expanded = true;
    beginInsertRows({}, Row + 1, Row + static_cast<int>(shown.size()));
    FRows.insert(FRows.begin() + Row + 1, shown.begin(), shown.end());
    endInsertRows();
}

int TXmlTreeModel::WidestRow(int Indent, int CharWidth) const {
    int widest = -1;
    long long most = -1;
    for (std::size_t r = 0; r < FRows.size(); ++r) {
        const TItem& item = FItems[FRows[r]];
        const long long room = static_cast<long long>(item.Depth + 1) * Indent +
                               static_cast<long long>(LabelLength(*item.Node)) * CharWidth;
        if (room > most) {
            most = room;
            widest = static_cast<int>(r);
        }
    }
    return widest;
}

int TXmlTreeModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

QVariant TXmlTreeModel::data(const QModelIndex& Index, int Role) const {
    if (Role != Qt::DisplayRole || !Index.isValid() || Index.column() != 0 || Index.model() != this)
        return {};
    const TItem* item = ItemAt(Index.row());
    if (!item)
        return {};
    const std::string text = item->Node->Describe();
    QString label = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The CR between attribute entries shows as a blank, not as nothing.
    label.replace(u'\r', u' ');
    label.replace(u'\n', u' ');
    return label;
}

Qt::ItemFlags TXmlTreeModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace zyn
