/*
 * Stores sites in QSettings, with one group for the last fields and one array for the recent list.
 * A site's key is built from its fields and not stored, so entries are matched by calling Key().
 * Remember and Forget read the list through Recent, change it in memory and write it back whole.
 * Each group or array is closed again before returning, because QSettings takes keys relative to
 * the open one.
 */
#include "app/SiteSettings.h"

#include "platform/Authority.h"

#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace zyn {

namespace {

const QString LastGroup = QStringLiteral("last");
const QString RecentArray = QStringLiteral("recent");

// The keys of one site, inside its group or array entry.
void WriteSite(QSettings& S, const TSite& Site) {
    S.setValue(QStringLiteral("tls"), Site.Secure);
    S.setValue(QStringLiteral("host"), Site.Host);
    S.setValue(QStringLiteral("port"), Site.Port);
    S.setValue(QStringLiteral("path"), Site.Path);
    S.setValue(QStringLiteral("user"), Site.User);
    S.setValue(QStringLiteral("passwordInKeyring"), Site.PasswordKept);
}

TSite ReadSite(const QSettings& S) {
    TSite site;
    site.Secure = S.value(QStringLiteral("tls")).toBool();
    site.Host = S.value(QStringLiteral("host")).toString();
    site.Port = S.value(QStringLiteral("port")).toString();
    site.Path = S.value(QStringLiteral("path")).toString();
    site.User = S.value(QStringLiteral("user")).toString();
    site.PasswordKept = S.value(QStringLiteral("passwordInKeyring")).toBool();
    return site;
}

// The user name is percent-encoded so that an @ or : in it cannot pass for a separator: user a@b
// on host nas and port 8443 gives a%40b@nas:8443 after the scheme. An empty port still leaves the
// colon.
QString Origin(const TSite& Site) {
    const QString scheme = QString::fromLatin1(Site.Secure ? "https://" : "http://");
    const QString user =
        Site.User.isEmpty()
            ? QString()
            : QString::fromLatin1(QUrl::toPercentEncoding(Site.User)) + QLatin1Char('@');
    const std::string host = BracketedHost(Site.Host.toUtf8().toStdString());
    return scheme + user + QString::fromStdString(host) + QLatin1Char(':') + Site.Port;
}

} // namespace

QString TSite::Key() const {
    return Origin(*this);
}

QString TSite::Text() const {
    return Origin(*this) + Path;
}

std::optional<TSite> TSiteSettings::Last() const {
    if (!FSettings.childGroups().contains(LastGroup))
        return std::nullopt;
    FSettings.beginGroup(LastGroup);
    TSite site = ReadSite(FSettings);
    FSettings.endGroup();
    return site;
}

void TSiteSettings::SetLast(const TSite& Site) {
    FSettings.beginGroup(LastGroup);
    WriteSite(FSettings, Site);
    FSettings.endGroup();
}

std::vector<TSite> TSiteSettings::Recent() const {
    std::vector<TSite> sites;
    const int n = FSettings.beginReadArray(RecentArray);
    // The limit counts sites taken, not entries read: 22 stored entries, one of them without a
    // host, still yield 20 sites.
    for (int i = 0; i < n && static_cast<int>(sites.size()) < MaxRecent; ++i) {
        FSettings.setArrayIndex(i);
        TSite site = ReadSite(FSettings);
        if (!site.Host.isEmpty())
            sites.push_back(std::move(site));
    }
    FSettings.endArray();
    return sites;
}

void TSiteSettings::WriteRecent(const std::vector<TSite>& Sites) {
    // Without this a shorter list would leave old keys behind: going from 5 sites to 4 would keep
    // the fifth's values.
    FSettings.remove(RecentArray);
    FSettings.beginWriteArray(RecentArray, static_cast<int>(Sites.size()));
    for (int i = 0; i < static_cast<int>(Sites.size()); ++i) {
        FSettings.setArrayIndex(i);
        WriteSite(FSettings, Sites[static_cast<size_t>(i)]);
    }
    FSettings.endArray();
}

void TSiteSettings::Remember(const TSite& Site) {
    std::vector<TSite> sites = Recent();
    const QString key = Site.Key();
    // The path is not in the key, so a site listed at another path replaces its old entry. With 20
    // others stored, the insertion makes 21 and the oldest is cut.
    std::erase_if(sites, [&](const TSite& s) { return s.Key() == key; });
    sites.insert(sites.begin(), Site);
    if (sites.size() > static_cast<size_t>(MaxRecent))
        sites.resize(MaxRecent);
    WriteRecent(sites);
}

void TSiteSettings::Forget(const QString& Key) {
    std::vector<TSite> sites = Recent();
    std::erase_if(sites, [&](const TSite& s) { return s.Key() == Key; });
    WriteRecent(sites);
    // The last fields stay; only their PasswordKept is cleared, so showing them again leaves the
    // box unticked.
    if (const std::optional<TSite> last = Last(); last && last->Key() == Key) {
        TSite kept = *last;
        kept.PasswordKept = false;
        SetLast(kept);
    }
}

std::optional<TSite> TSiteSettings::Find(const QString& Key) const {
    for (TSite& site : Recent())
        if (site.Key() == Key)
            return site;
    return std::nullopt;
}

} // namespace zyn
