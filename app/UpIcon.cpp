#include "app/UpIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace zyn {

QPixmap UpFolderPixmap() {
    // Drawn rather than loaded: the toolkit's "to parent" icon is a bare
    // arrow here, and the button should read as "folder, one level up".
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);

    const QColor outline(128, 96, 0);
    const QColor body(255, 208, 64);
    const QColor tab(240, 184, 40);
    // Folder: a tab on the top left, then the body.
    p.setPen(outline);
    p.setBrush(tab);
    p.drawRect(1, 4, 5, 2);
    p.setBrush(body);
    p.drawRect(1, 6, 11, 8);

    // Arrow: up from the folder's body, bent to the right like "go to parent".
    const QColor arrow(0, 112, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(arrow);
    p.drawPolygon(
        QPolygonF({QPointF(11.5, 0.5), QPointF(15.5, 4.5), QPointF(13, 4.5), QPointF(13, 10),
                   QPointF(10, 10), QPointF(10, 4.5), QPointF(7.5, 4.5)}));
    p.end();
    return pixmap;
}

QIcon UpFolderIcon() {
    return QIcon(UpFolderPixmap());
}

} // namespace zyn
