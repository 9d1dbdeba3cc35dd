/*
 * Builds the panes' text and the status note from what the client recorded of an exchange. The
 * request and response functions differ only in the hop member and the line formatter they hand to
 * Joined.
 */
#include "app/ReachText.h"

#include "app/ExchangeText.h"
#include "app/Utf8.h"

#include "platform/Authority.h"

#include <QStringList>

namespace zyn {

namespace {

// Each earlier hop is followed by a separator and Last by none: two earlier hops give three blocks
// and two separators, no earlier hop gives Text(Last) alone.
QString Joined(const std::vector<TZynWebDav::THop>& Earlier, TStringList TZynWebDav::THop::*Side,
               const TStringList& Last, QString (*Text)(const TStringList&)) {
    QString out;
    for (const TZynWebDav::THop& hop : Earlier)
        out += Text(hop.*Side) + QLatin1Char('\n') + HopSeparator + QLatin1Char('\n');
    return out + Text(Last);
}

} // namespace

QString HopsRequestText(const std::vector<TZynWebDav::THop>& Earlier, const TStringList& Last) {
    return Joined(Earlier, &TZynWebDav::THop::Request, Last, RequestLinesText);
}

QString HopsResponseText(const std::vector<TZynWebDav::THop>& Earlier, const TStringList& Last) {
    return Joined(Earlier, &TZynWebDav::THop::Response, Last, ResponseLinesText);
}

QString ReachNote(const TZynWebDav& Dav) {
    QStringList notes;
    if (Dav.FRedirected)
        notes << QStringLiteral("redirected to ") + Utf8(Dav.FLastUrl.Text());
    if (!Dav.FProxySetting.Host.empty())
        notes << QStringLiteral("through proxy ") +
                     Utf8(PlaceText(Dav.FProxySetting.Host, Dav.FProxySetting.Port));
    return notes.join(QStringLiteral("; "));
}

// An empty Status with an empty Note stays empty, as left and mid accept that.
QString WithReachNote(const QString& Status, const QString& Note) {
    if (Status.isEmpty())
        return Note.left(1).toUpper() + Note.mid(1);
    return Status + QStringLiteral("; ") + Note;
}

} // namespace zyn
