#pragma once
// The tree view of an answer, built from its body only when it is looked
// at: the table of a listing needs only the records, and the tree of a large
// listing costs several times its body. Until then only the body is held,
// shared with the pane that shows it. Once built, the view shows what a tree
// read during the listing would have shown: the reader's root alone at the
// top, every item expanded, one column as wide as the widest item.
#include "platform/Streams.h"

namespace zyn {

class TXmlTreeModel;
class TXmlTreeView;

class TLazyTree {
public:
    TLazyTree(TXmlTreeModel& Model, TXmlTreeView& View) : FModel(Model), FView(View) {}

    // The tree of Body is to be shown: built now when the view is visible,
    // otherwise by the first Ensure.
    void SetBody(TSharedBytes Body);
    // Builds the tree of the body last set, when it is not built yet.
    void Ensure();
    bool Pending() const { return FPending; }

private:
    void Build();

    TXmlTreeModel& FModel;
    TXmlTreeView& FView;
    TSharedBytes FBody;
    bool FPending = false;
};

} // namespace zyn
