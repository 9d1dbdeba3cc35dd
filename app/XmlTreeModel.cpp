#include "app/XmlTreeModel.h"

#include "xml/ZynXML.h"

namespace zyn {

void TXmlTreeModel::Clear() {
    beginResetModel();
    FNodes.clear();
    FNodes.shrink_to_fit();
    FText.clear();
    FText.shrink_to_fit();
    endResetModel();
}

void TXmlTreeModel::Load(const TZynXMLNode* Root) {
    std::vector<TItem> nodes;
    std::string text;
    if (Root != nullptr) {
        // Breadth-first: the source node of each item waits in `pending`
        // until its own children are laid out behind all items so far.
        std::vector<const TZynXMLNode*> pending{Root};
        nodes.push_back({0, 0, 0, 0, 0, 0});
        for (std::size_t i = 0; i < pending.size(); ++i) {
            const TZynXMLNode* source = pending[i];
            const std::string label = source->Describe();
            nodes[i].TextStart = text.size();
            nodes[i].TextLength = static_cast<std::uint32_t>(label.size());
            text += label;
            nodes[i].FirstChild = static_cast<std::uint32_t>(nodes.size());
            std::uint32_t row = 0;
            for (const TZynXMLNode* child : source->FChildren) {
                if (child == nullptr)
                    continue;
                nodes.push_back({static_cast<std::uint32_t>(i), row++, 0, 0, 0, 0});
                pending.push_back(child);
            }
            nodes[i].ChildCount = row;
        }
    }
    beginResetModel();
    FNodes = std::move(nodes);
    FText = std::move(text);
    endResetModel();
}

const TXmlTreeModel::TItem* TXmlTreeModel::ItemOf(const QModelIndex& Index) const {
    if (!Index.isValid() || Index.model() != this)
        return nullptr;
    const auto id = static_cast<std::size_t>(Index.internalId());
    return id < FNodes.size() ? &FNodes[id] : nullptr;
}

QModelIndex TXmlTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
    if (Row < 0 || Column != 0)
        return {};
    if (!Parent.isValid())
        return (Row == 0 && !FNodes.empty()) ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    const TItem* parent = ItemOf(Parent);
    if (parent == nullptr || Parent.column() != 0 ||
        static_cast<std::uint32_t>(Row) >= parent->ChildCount)
        return {};
    return createIndex(Row, 0, quintptr(parent->FirstChild + static_cast<std::uint32_t>(Row)));
}

QModelIndex TXmlTreeModel::parent(const QModelIndex& Child) const {
    const TItem* item = ItemOf(Child);
    if (item == nullptr || Child.internalId() == 0)
        return {};
    const std::uint32_t p = item->Parent;
    return createIndex(static_cast<int>(FNodes[p].Row), 0, quintptr(p));
}

int TXmlTreeModel::rowCount(const QModelIndex& Parent) const {
    if (!Parent.isValid())
        return FNodes.empty() ? 0 : 1;
    const TItem* item = ItemOf(Parent);
    if (item == nullptr || Parent.column() != 0)
        return 0;
    return static_cast<int>(item->ChildCount);
}

bool TXmlTreeModel::hasChildren(const QModelIndex& Parent) const {
    return rowCount(Parent) > 0;
}

int TXmlTreeModel::columnCount(const QModelIndex& Parent) const {
    return (Parent.isValid() && Parent.column() != 0) ? 0 : 1;
}

std::string TXmlTreeModel::Label(const QModelIndex& Index) const {
    const TItem* item = ItemOf(Index);
    return item ? FText.substr(item->TextStart, item->TextLength) : std::string();
}

QVariant TXmlTreeModel::data(const QModelIndex& Index, int Role) const {
    const TItem* item = ItemOf(Index);
    if (item == nullptr || Role != Qt::DisplayRole)
        return {};
    return QString::fromUtf8(FText.data() + item->TextStart,
                             static_cast<qsizetype>(item->TextLength));
}

} // namespace zyn
