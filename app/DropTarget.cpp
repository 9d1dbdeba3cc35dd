/*
 * Takes drags of local files over one widget and hands their paths to a callback. The constructor
 * switches drops on and installs the filter; LocalPaths then judges each drag event and the drop
 * by the same rule.
 */
#include "app/DropTarget.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace zyn {

TDropTarget::TDropTarget(QWidget* Target, TDropped Dropped)
    : QObject(Target), FDropped(std::move(Dropped)) {
    Target->setAcceptDrops(true);
    Target->installEventFilter(this);
}

QStringList TDropTarget::LocalPaths(const QMimeData* Data) {
    QStringList paths;
    if (Data == nullptr || !Data->hasUrls())
        return paths;
    for (const QUrl& url : Data->urls()) {
        // One remote URL refuses the whole drag: two files and a web link give no paths, not two.
        if (!url.isLocalFile())
            return {};
        paths.push_back(url.toLocalFile());
    }
    return paths;
}

bool TDropTarget::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(Event);
        if (LocalPaths(drag->mimeData()).isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        // Taken even when refused, so the widget's own drag handling cannot decide otherwise.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(Event);
        const QStringList paths = LocalPaths(drop->mimeData());
        if (paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        // The paths are already copied, as the drop's data need not outlive this event.
        drop->acceptProposedAction();
        // After the drop has ended: the file manager is not kept waiting
        // while the files go.
        QTimer::singleShot(0, this, [this, paths] { FDropped(paths); });
        return true;
    }
    default:
        return QObject::eventFilter(Watched, Event);
    }
}

} // namespace zyn
