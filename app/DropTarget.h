#pragma once
// Files and folders dropped on a widget from a file manager: the local
// paths are handed on; a drag that carries anything but local files is not
// taken.
#include <QObject>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

namespace zyn {

class TDropTarget final : public QObject {
public:
    using TDropped = std::function<void(const QStringList& LocalPaths)>;

    // Takes drops on Target (an item view's viewport, say) for as long as
    // both live; Dropped runs on the window's thread after the drop.
    TDropTarget(QWidget* Target, TDropped Dropped);

    // The local paths a drag carries, or none when it carries anything else.
    static QStringList LocalPaths(const QMimeData* Data);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TDropped FDropped;
};

} // namespace zyn
