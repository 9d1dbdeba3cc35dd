#include "app/LazyTree.h"

#include "app/XmlTreeModel.h"
#include "app/XmlTreeView.h"
#include "xml/ZynXML.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>

namespace zyn {

void TLazyTree::SetBody(TSharedBytes Body) {
    FBody = std::move(Body);
    FPending = true;
    if (FView.isVisible())
        Ensure();
}

void TLazyTree::Ensure() {
    if (!FPending)
        return;
    FPending = false;
    Build();
    // The model keeps what it shows; the bytes are the pane's business now.
    FBody = {};
}

void TLazyTree::Build() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FView.setUpdatesEnabled(false);
    struct TRestore {
        TXmlTreeView& View;
        ~TRestore() {
            View.setUpdatesEnabled(true);
            QApplication::restoreOverrideCursor();
        }
    } restore{FView};
    // A reader of its own reads the whole body as the listing's reader
    // would have; the model takes the tree over instead of copying it.
    TZynXMLReader reader;
    if (FBody.Bytes.empty()) {
        TMemoryStream empty;
        reader.LoadFromStream(empty);
    } else {
        reader.BeginAppended();
        reader.EndAppended(FBody.Bytes.data(), FBody.Bytes.size());
    }
    FModel.Load(reader.TakeTree());
    // One column as wide as the widest item, so long lines scroll instead
    // of being cut; measuring the one likeliest widest item is enough.
    const QFontMetrics metrics(FView.font());
    int width = FView.viewport()->width();
    if (const int widest = FModel.WidestRow(FView.indentation(), metrics.averageCharWidth());
        widest >= 0) {
        const QString label = FModel.data(FModel.index(widest, 0)).toString();
        const long long text =
            label.size() > 4096 ? static_cast<long long>(label.size()) * metrics.averageCharWidth()
                                : metrics.horizontalAdvance(label);
        const long long room =
            static_cast<long long>(FModel.Depth(widest) + 1) * FView.indentation() + text +
            3 * metrics.averageCharWidth();
        width = static_cast<int>(std::clamp<long long>(room, width, 1 << 24));
    }
    FView.setColumnWidth(0, width);
}

} // namespace zyn
