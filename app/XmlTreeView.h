#pragma once
// The view of the parsed answer: the rows of TXmlTreeModel drawn as a tree,
// each indented by its depth, with the style's branch lines and the arrow
// that opens or closes an item (click it, double-click the row, or use the
// Left and Right keys).
#include <QTableView>

namespace zyn {

class TXmlTreeModel;

//
// Built on the table view with rows of one fixed height: its layout costs
// nothing per row, where the toolkit's tree view walks every row first.
class TXmlTreeView final : public QTableView {
public:
    explicit TXmlTreeView(QWidget* Parent = nullptr);
    // Pixels of indentation per level.
    int indentation() const { return FIndentation; }
    void setIndentation(int Pixels);
    void SetTreeModel(TXmlTreeModel* Model);
    TXmlTreeModel* TreeModel() const { return FModel; }

    // Where the arrow of the item in Row stands, in viewport coordinates.
    QRect ArrowRect(int Row) const;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void Toggle(int Row);
    void changeEvent(QEvent* Event) override;
    void UpdateRowHeight();
    TXmlTreeModel* FModel = nullptr;
    int FIndentation = 19;
};

} // namespace zyn
