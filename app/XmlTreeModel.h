#pragma once
// The tree view's model: one item per node of a parsed XML tree, labelled by
// the node's Describe line, in document order (a node before its children).
// It owns the tree it shows, taken over from the reader after a listing (or
// copied), so what the view shows stays valid when the reader loads the next
// listing, and stays on screen when that listing fails. Labels are made from
// the nodes when they are asked for, not kept.
//
// The rows are the items in view, as a flat list: an item's children follow
// it while it is expanded. A big listing's tree then costs one row per item
// and no per-item bookkeeping in the view, where the toolkit's tree keeps a
// persistent index for every expanded item.
#include <QAbstractListModel>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zyn {

class TZynXMLNode;
class TZynXMLTree;

class TXmlTreeModel final : public QAbstractListModel {
public:
    TXmlTreeModel(QObject* Parent = nullptr);
    ~TXmlTreeModel() override;

    // Replaces the items by those of Tree, which the model keeps, its root
    // the only top-level item, every item expanded. A null Tree leaves the
    // model empty.
    void Load(std::unique_ptr<TZynXMLTree> Tree);
    // The same with a copy of Root's tree; a null Root leaves the model empty.
    void Load(const TZynXMLNode* Root);
    void Clear();

    // Items in all, in view or not.
    int NodeCount() const { return static_cast<int>(FItems.size()); }

    // About the item in row Row.
    std::string Label(int Row) const;
    int Depth(int Row) const;
    int ChildCount(int Row) const;
    bool IsExpanded(int Row) const;
    // The row of the item's parent; -1 for the top-level item.
    int ParentRow(int Row) const;
    // Whether the item at depth Level on the way from the top to Row's item
    // (Level = Depth(Row) is the item itself) has a sibling after it.
    bool HasNextSibling(int Row, int Level) const;

    // The row whose item, indented by Indent per level, probably needs the
    // most room, judged by depth and label length; -1 when empty.
    int WidestRow(int Indent, int CharWidth) const;

    // Shows or hides the children of the item in row Row.
    void SetExpanded(int Row, bool Expanded);

    int rowCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
    struct TItem {
        const TZynXMLNode* Node;
        std::uint32_t Parent; // item index; the top-level item is its own parent
        std::uint32_t Depth;
        std::uint32_t End; // one past the item's last descendant
        std::uint32_t ChildCount;
        bool LastChild;
        bool Expanded;
    };
    const TItem* ItemAt(int Row) const;
    std::uint32_t ItemIndex(int Row) const { return FRows[static_cast<std::size_t>(Row)]; }
    // Builds the items of the tree below Root into the spare buffers and
    // shows them; Tree and Copy are what keeps Root's nodes alive.
    void Show(const TZynXMLNode* Root, std::unique_ptr<TZynXMLTree> Tree,
              std::unique_ptr<TZynXMLNode> Copy);

    std::vector<TItem> FItems;        // in document order
    std::vector<std::uint32_t> FRows; // the items in view, in document order
    std::vector<TItem> FSpareItems;   // the buffer of the load before
    // What the items point into: a tree taken over from a reader, or a copy.
    std::unique_ptr<TZynXMLTree> FTree;
    std::unique_ptr<TZynXMLNode> FCopy;
};

} // namespace zyn
