#include "app/FocusRingButton.h"

#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace zyn {

void TFocusRingButton::paintEvent(QPaintEvent* Event) {
    QToolButton::paintEvent(Event);
    // Shown as the other controls show theirs: once the keyboard has moved
    // the focus (the window sets that from the start).
    if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect ring;
    ring.initFrom(this);
    ring.rect = rect().adjusted(1, 1, -1, -1);
    ring.backgroundColor = palette().color(QPalette::Button);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, ring);
}

} // namespace zyn
