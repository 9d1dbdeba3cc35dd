#pragma once
// How the raw exchange reaches the four text panes, and the file name the
// save dialog proposes for a download.
#include "platform/StringList.h"

#include <QString>

#include <string>
#include <string_view>

namespace zyn {

// A request line as the request-lines pane shows it: an Authorization line
// keeps its scheme and loses its credentials ("Authorization: Basic ********"),
// since Base64 would show the password to anyone who sees the screen.
std::string MaskedRequestLine(std::string_view Line);

// The request lines, one per pane line, credentials masked.
QString RequestLinesText(const TStringList& Lines);
// The response lines, one per pane line, as received.
QString ResponseLinesText(const TStringList& Lines);
// Body bytes as pane text: CR LF, a lone CR and a lone LF each become one line break.
QString BodyText(std::string_view Bytes);

// The name the save dialog proposes for a resource name that came from the
// server: only the part after its last "/" or "\", without NUL bytes; empty
// (no proposal) when that leaves "", "." or "..".
std::string SafeSaveName(std::string_view Name);

} // namespace zyn
