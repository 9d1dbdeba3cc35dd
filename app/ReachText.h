#pragma once
// What the window tells of how an exchange reached its server: the lines of
// every hop in the raw panes (redirects followed, authentication retries),
// and the status bar's note of a redirect's landing and of a proxy in use.
#include "webdav/ZynResManager.h"

#include <QString>

#include <vector>

namespace zyn {

// The line between one hop's lines and the next in the panes.
inline const QString HopSeparator = QStringLiteral("----------");

// The request lines of every hop, oldest first, each hop's lines followed
// by HopSeparator before the next; credentials masked.
QString HopsRequestText(const std::vector<TZynWebDav::THop>& Earlier, const TStringList& Last);
// The same for the answers' lines.
QString HopsResponseText(const std::vector<TZynWebDav::THop>& Earlier, const TStringList& Last);

// The status bar's note after a listing: "redirected to <url>" when a
// redirect took it elsewhere, "through proxy host:port" when a proxy carried
// it (never its credentials), both joined by "; "; empty when neither.
QString ReachNote(const TZynWebDav& Dav);
// The status line with the note after it ("Listed ...; redirected to ..."),
// or the note alone, capitalised, when there is no status line.
QString WithReachNote(const QString& Status, const QString& Note);

} // namespace zyn
