#pragma once
// The certificates the user chose to trust, pinned per place ("host:port",
// as PlaceText writes it) by their SHA-256 fingerprints. Touched on the
// window's thread only: an exchange takes a copy of its place's pins before
// it starts, and a pin is added by the question's answer, which runs there.
#include <map>
#include <string>
#include <vector>

namespace zyn {

class TTrustPins {
public:
    // The fingerprints pinned for Place, in the order they were added.
    std::vector<std::string> For(const std::string& Place) const;
    bool Has(const std::string& Place, const std::string& Fingerprint) const;
    // Pins Fingerprint for Place; once only.
    void Add(const std::string& Place, const std::string& Fingerprint);
    // Unpins it (the user removed a kept pin).
    void Remove(const std::string& Place, const std::string& Fingerprint);

private:
    std::map<std::string, std::vector<std::string>> FPins;
};

} // namespace zyn
