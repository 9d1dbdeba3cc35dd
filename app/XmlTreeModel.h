#pragma once
// The tree view's model: one item per node of a parsed XML tree, labelled by
// the node's Describe line. It holds a copy of the tree, so what the view
// shows stays valid when the reader frees its nodes at the next listing (and
// stays on screen when that listing fails).
#include <QAbstractItemModel>

#include <cstdint>
#include <string>
#include <vector>

namespace zyn {

class TZynXMLNode;

class TXmlTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    // Replaces the items by a copy of Root's tree, Root itself the only
    // top-level item. A null Root leaves the model empty.
    void Load(const TZynXMLNode* Root);
    void Clear();
    // Number of items, the top-level one included.
    int NodeCount() const { return static_cast<int>(FNodes.size()); }

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& Parent = {}) const override;

    // The label of an item as bytes, exactly as Describe gave it.
    std::string Label(const QModelIndex& Index) const;

private:
    // Items in breadth-first order, so that the children of one item stand
    // side by side and a child is found by its row alone.
    struct TItem {
        std::uint32_t Parent;
        std::uint32_t Row;
        std::uint32_t FirstChild;
        std::uint32_t ChildCount;
        std::size_t TextStart;
        std::uint32_t TextLength;
    };
    const TItem* ItemOf(const QModelIndex& Index) const;

    std::vector<TItem> FNodes;
    std::string FText; // every label, one after the other
};

} // namespace zyn
