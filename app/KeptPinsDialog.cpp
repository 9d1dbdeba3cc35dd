/*
 * Lists the kept pins in a table and removes the selected ones. The file behind TKeptPins is the
 * source of truth: Fill reads it into rows, btnRemoveClick takes the identity of a pin from the
 * row's texts, removes it there, tells the callback and fills again. Removals take effect at once,
 * so closing the dialog undoes nothing.
 */
#include "app/KeptPinsDialog.h"

#include "app/KeptPins.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zyn {

namespace {

// Column numbers, in the order of the header labels; coCount is their number.
enum TColumn { coPlace, coSubject, coTrusted, coFingerprint, coCount };

} // namespace

// The pins are held by reference and must outlive the dialog. The callback may be empty.
TKeptPinsDialog::TKeptPinsDialog(QWidget* Parent, TKeptPins& Pins,
                                 std::function<void(const TKeptPin&)> Removed)
    : QDialog(Parent), FPins(Pins), FRemoved(std::move(Removed)) {
    setObjectName(QStringLiteral("dlgKeptPins"));
    setWindowTitle(QStringLiteral("Trusted certificates"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(
        QStringLiteral("Certificates you chose to trust, per server. A server that shows "
                       "another certificate is asked about again."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);

    lvPins = new QTreeWidget(this);
    lvPins->setObjectName(QStringLiteral("lvPins"));
    lvPins->setColumnCount(coCount);
    lvPins->setHeaderLabels({QStringLiteral("Server"), QStringLiteral("Subject"),
                             QStringLiteral("Trusted on"), QStringLiteral("SHA-256 fingerprint")});
    lvPins->setRootIsDecorated(false);
    lvPins->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvPins->setAllColumnsShowFocus(true);
    layout->addWidget(lvPins);

    auto* buttons = new QDialogButtonBox(this);
    btnRemove = buttons->addButton(QStringLiteral("Remove"), QDialogButtonBox::ActionRole);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnClose = buttons->addButton(QDialogButtonBox::Close);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    layout->addWidget(buttons);
    connect(btnRemove, &QPushButton::clicked, this, &TKeptPinsDialog::btnRemoveClick);
    // The Close button has the reject role, so it arrives here like Escape does.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lvPins, &QTreeWidget::itemSelectionChanged, this,
            [this] { btnRemove->setEnabled(!lvPins->selectedItems().isEmpty()); });
    // Needs both the list and btnRemove to exist, as it fills the one and disables the other.
    Fill();
    resize(720, 280);
}

void TKeptPinsDialog::Fill() {
    lvPins->clear();
    for (const TKeptPin& pin : FPins.All()) {
        auto* item = new QTreeWidgetItem(lvPins);
        item->setText(coPlace, pin.Place);
        item->setText(coSubject, pin.Subject);
        item->setText(coTrusted,
                      pin.Trusted.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        item->setText(coFingerprint, pin.Fingerprint);
        item->setToolTip(coFingerprint, pin.Fingerprint);
    }
    // Stops before the fingerprint, the last column, which takes the remaining width; its tooltip
    // gives the text whole if it is cut.
    for (int c = 0; c < coFingerprint; ++c)
        lvPins->resizeColumnToContents(c);
    // Nothing is selected after a refill; the selection signal enables the button again.
    btnRemove->setEnabled(false);
}

void TKeptPinsDialog::btnRemoveClick() {
    // The tree is refilled only after the loop, because clearing it would delete the items still
    // being visited.
    for (const QTreeWidgetItem* item : lvPins->selectedItems()) {
        const QString place = item->text(coPlace);
        const QString fingerprint = item->text(coFingerprint);
        // The row shows the time only to the minute, so the full pin for the callback is looked up
        // in the file. The loop runs over its own copy of the list, which keeps pin valid after
        // Remove has rewritten the file. A pin already gone from the file is passed over without a
        // call.
        for (const TKeptPin& pin : FPins.All())
            if (pin.Place == place && pin.Fingerprint == fingerprint) {
                FPins.Remove(place, fingerprint);
                if (FRemoved)
                    FRemoved(pin);
            }
    }
    Fill();
}

} // namespace zyn
