#pragma once
// The sites remembered between runs, in the program's settings (QSettings,
// ~/.config/zynwebdav/zynwebdav-demo.conf on Linux): the fields of the last
// connection and the recent sites, most recent first. A password is never
// among them: whether one is kept in the system keyring is all they say.
#include <QString>

#include <optional>
#include <vector>

class QSettings;

namespace zyn {

// One site: what the connection fields hold, the password aside.
struct TSite {
    bool Secure = false;
    QString Host;
    QString Port;
    QString Path;
    QString User;
    // The site's password is kept in the system keyring (under Key()).
    bool PasswordKept = false;

    // Names the site whatever path is listed on it: scheme, user, host and
    // port ("https://alice@[::1]:8443"). The recent list holds one entry per
    // key, and the keyring keeps the site's password under it.
    QString Key() const;
    // As the host box's list shows it: "https://alice@[::1]:8443/dav/".
    QString Text() const;
    bool operator==(const TSite&) const = default;
};

class TSiteSettings {
public:
    // The recent list holds at most this many sites.
    static constexpr int MaxRecent = 20;

    // Reads and writes Settings, which must outlive this object.
    explicit TSiteSettings(QSettings& Settings) : FSettings(Settings) {}

    // The fields as they were when the window last closed; nothing before
    // the first close.
    std::optional<TSite> Last() const;
    void SetLast(const TSite& Site);

    // Most recent first.
    std::vector<TSite> Recent() const;
    // Puts Site at the front; an entry with its key goes, and the last ones
    // beyond MaxRecent.
    void Remember(const TSite& Site);
    // Removes the site with Key from the list (and from Last).
    void Forget(const QString& Key);
    // The remembered site with Key, if any.
    std::optional<TSite> Find(const QString& Key) const;

private:
    void WriteRecent(const std::vector<TSite>& Sites);
    QSettings& FSettings;
};

} // namespace zyn
