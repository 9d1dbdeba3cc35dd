#include "app/FlatField.h"

#include <QComboBox>
#include <QLineEdit>

namespace zyn {

namespace {

// The panes' plain frame is drawn in the window-text colour; the fields
// take the same line.
constexpr int BorderWidth = 1;

} // namespace

void FlatField(QLineEdit* Edit) {
    Edit->setStyleSheet(QStringLiteral("QLineEdit { border: %1px solid palette(window-text); "
                                       "background: palette(base); padding: 0px; }")
                            .arg(BorderWidth));
}

void FlatField(QComboBox* Box) {
    Box->setStyleSheet(QStringLiteral("QComboBox { border: %1px solid palette(window-text); "
                                      "background: palette(base); padding: 0px 0px 0px 1px; }")
                           .arg(BorderWidth));
}

int WidthToShow(const QLineEdit* Edit, const QString& Sample) {
    // A line edit keeps two pixels of its own on either side of its text,
    // and the cursor needs one more.
    constexpr int EditMargin = 2;
    constexpr int Cursor = 1;
    const QMargins text = Edit->textMargins();
    return Edit->fontMetrics().horizontalAdvance(Sample) + 2 * (BorderWidth + EditMargin) +
           text.left() + text.right() + Cursor;
}

} // namespace zyn
