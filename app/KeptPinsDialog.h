#pragma once
// The small dialog that shows the kept certificate pins (server, subject,
// when trusted, fingerprint) and removes the chosen ones.
#include <QDialog>

#include <functional>

class QPushButton;
class QTreeWidget;

namespace zyn {

class TKeptPins;
struct TKeptPin;

class TKeptPinsDialog final : public QDialog {
public:
    // Removed is told of each pin removed from Pins, after it was removed.
    TKeptPinsDialog(QWidget* Parent, TKeptPins& Pins, std::function<void(const TKeptPin&)> Removed);

    QTreeWidget* lvPins;
    QPushButton* btnRemove;
    QPushButton* btnClose;

    // Removes the selected pins.
    void btnRemoveClick();

private:
    void Fill();
    TKeptPins& FPins;
    std::function<void(const TKeptPin&)> FRemoved;
};

} // namespace zyn
