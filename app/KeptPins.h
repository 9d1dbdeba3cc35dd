#pragma once
// Certificates the user chose to trust, kept between runs per server place
// ("host:port", as messages name it) in a file of their own beside the
// program's settings (trusted-certificates.conf): each with its SHA-256
// fingerprint, its subject and when it was trusted. The window trusts them
// again at the next start; another certificate at the same place still asks.
#include <QDateTime>
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace zyn {

struct TKeptPin {
    QString Place;       // "dav.example.org:443", "[::1]:8443"
    QString Fingerprint; // upper-case hex pairs joined by ":"
    QString Subject;
    QDateTime Trusted; // UTC
    bool operator==(const TKeptPin&) const = default;
};

class TKeptPins {
public:
    // The pins file; it is created at the first Add.
    explicit TKeptPins(QString FileName) : FFileName(std::move(FileName)) {}

    const QString& FileName() const { return FFileName; }
    // Every kept pin, ordered by place, then by when it was trusted.
    std::vector<TKeptPin> All() const;
    // Keeps Pin; a pin of the same place and fingerprint is replaced.
    void Add(const TKeptPin& Pin);
    void Remove(const QString& Place, const QString& Fingerprint);
    // The fingerprints per place, as the window holds its trusted pins.
    std::map<std::string, std::vector<std::string>> ByPlace() const;

private:
    void Write(const std::vector<TKeptPin>& Pins) const;
    QString FFileName;
};

} // namespace zyn
