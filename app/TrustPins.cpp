/*
 * Keeps a list of fingerprints per place and compares both as exact strings, so a place written in
 * two ways counts as two.
 */
#include "app/TrustPins.h"

#include <algorithm>

namespace zyn {

std::vector<std::string> TTrustPins::For(const std::string& Place) const {
    const auto it = FPins.find(Place);
    return it == FPins.end() ? std::vector<std::string>{} : it->second;
}

bool TTrustPins::Has(const std::string& Place, const std::string& Fingerprint) const {
    const auto it = FPins.find(Place);
    return it != FPins.end() &&
           std::find(it->second.begin(), it->second.end(), Fingerprint) != it->second.end();
}

void TTrustPins::Add(const std::string& Place, const std::string& Fingerprint) {
    if (!Has(Place, Fingerprint))
        FPins[Place].push_back(Fingerprint);
}

void TTrustPins::Remove(const std::string& Place, const std::string& Fingerprint) {
    // Looks up with find, since operator[] would create an entry. A list emptied here stays in the
    // map and reads like a place without pins.
    if (const auto it = FPins.find(Place); it != FPins.end())
        std::erase(it->second, Fingerprint);
}

} // namespace zyn
