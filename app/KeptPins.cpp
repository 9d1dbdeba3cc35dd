/*
 * Stores trusted certificate pins as an array in an INI file. The object holds just the file name,
 * so each call reads the file afresh, and a change is a full cycle: All reads the list, Add or
 * Remove alters it, Write replaces the whole array. Place and fingerprint together identify a pin.
 */
#include "app/KeptPins.h"

#include <QSettings>

#include <algorithm>

namespace zyn {

namespace {

const QString PinsArray = QStringLiteral("pins");

} // namespace

std::vector<TKeptPin> TKeptPins::All() const {
    QSettings file(FFileName, QSettings::IniFormat);
    std::vector<TKeptPin> pins;
    const int n = file.beginReadArray(PinsArray);
    for (int i = 0; i < n; ++i) {
        file.setArrayIndex(i);
        TKeptPin pin{
            file.value(QStringLiteral("place")).toString(),
            file.value(QStringLiteral("fingerprint")).toString(),
            file.value(QStringLiteral("subject")).toString(),
            QDateTime::fromString(file.value(QStringLiteral("trusted")).toString(), Qt::ISODate)};
        // An entry lacking either half of its identity is skipped, and so disappears from the file
        // at the next Add or Remove.
        if (!pin.Place.isEmpty() && !pin.Fingerprint.isEmpty())
            pins.push_back(std::move(pin));
    }
    file.endArray();
    // Pins equal in both place and time keep their order from the file.
    std::stable_sort(pins.begin(), pins.end(), [](const TKeptPin& a, const TKeptPin& b) {
        return a.Place != b.Place ? a.Place < b.Place : a.Trusted < b.Trusted;
    });
    return pins;
}

void TKeptPins::Write(const std::vector<TKeptPin>& Pins) const {
    QSettings file(FFileName, QSettings::IniFormat);
    // Clears the old entries first; otherwise going from three pins to two would leave the third
    // one's keys behind.
    file.remove(PinsArray);
    file.beginWriteArray(PinsArray, static_cast<int>(Pins.size()));
    for (int i = 0; i < static_cast<int>(Pins.size()); ++i) {
        const TKeptPin& pin = Pins[static_cast<size_t>(i)];
        file.setArrayIndex(i);
        file.setValue(QStringLiteral("place"), pin.Place);
        file.setValue(QStringLiteral("fingerprint"), pin.Fingerprint);
        file.setValue(QStringLiteral("subject"), pin.Subject);
        // Whole seconds in UTC: a time ending in .250 comes back without the fraction, so a pin
        // read back may differ from the one added under operator==.
        file.setValue(QStringLiteral("trusted"), pin.Trusted.toUTC().toString(Qt::ISODate));
    }
    file.endArray();
    // Writes the file now instead of when the object is destroyed.
    file.sync();
}

void TKeptPins::Add(const TKeptPin& Pin) {
    std::vector<TKeptPin> pins = All();
    std::erase_if(pins, [&](const TKeptPin& p) {
        return p.Place == Pin.Place && p.Fingerprint == Pin.Fingerprint;
    });
    pins.push_back(Pin);
    Write(pins);
}

void TKeptPins::Remove(const QString& Place, const QString& Fingerprint) {
    std::vector<TKeptPin> pins = All();
    std::erase_if(
        pins, [&](const TKeptPin& p) { return p.Place == Place && p.Fingerprint == Fingerprint; });
    Write(pins);
}

// A place can have several pins; its fingerprints come oldest first, following the order of All.
std::map<std::string, std::vector<std::string>> TKeptPins::ByPlace() const {
    std::map<std::string, std::vector<std::string>> places;
    for (const TKeptPin& pin : All())
        places[pin.Place.toStdString()].push_back(pin.Fingerprint.toStdString());
    return places;
}

} // namespace zyn
