/*
 * Turns an exchange's raw lines and bytes into display text and cuts a server's resource name down
 * to a bare file name. Both line lists go through one joiner; the request side hands it a per-line
 * function, so credentials are masked before the text is built. The functions work on their
 * arguments alone and share no state.
 */
#include "app/ExchangeText.h"

#include "app/Utf8.h"

#include "platform/TextUtils.h"

namespace zyn {

namespace {

constexpr std::string_view AuthorizationName = "Authorization";

// Shown may be null: lines then pass unchanged. The flag, not an empty text, marks the first line,
// so a leading empty line keeps its break.
QString JoinLines(const TStringList& Lines, std::string (*Shown)(std::string_view)) {
    std::string text;
    bool first = true;
    for (const std::string& line : Lines) {
        if (!first)
            text += '\n';
        first = false;
        text += Shown ? Shown(line) : line;
    }
    return Utf8(text);
}

} // namespace

std::string MaskedRequestLine(std::string_view Line) {
    const std::size_t colon = Line.find(':');
    if (colon == std::string_view::npos)
        return std::string(Line);
    // The proxy's credentials are as secret as the server's.
    const std::string_view name = TrimView(Line.substr(0, colon));
    if (!SameText(name, AuthorizationName) && !SameText(name, "Proxy-Authorization"))
        return std::string(Line);
    // Keep the scheme (the first word of the value) so the pane still tells
    // which kind of credentials went out.
    const std::string_view value = TrimView(Line.substr(colon + 1));
    const std::string_view scheme = value.substr(0, value.find(' '));
    std::string shown(Line.substr(0, colon));
    shown += ": ";
    // An empty value still gets the mask: "Authorization:" becomes "Authorization: ********".
    if (!scheme.empty()) {
        shown += scheme;
        shown += ' ';
    }
    shown += "********";
    return shown;
}

QString RequestLinesText(const TStringList& Lines) {
    return JoinLines(Lines, MaskedRequestLine);
}

QString ResponseLinesText(const TStringList& Lines) {
    return JoinLines(Lines, nullptr);
}

QString BodyText(std::string_view Bytes) {
    std::string text;
    text.reserve(Bytes.size());
    for (std::size_t i = 0; i < Bytes.size(); ++i) {
        const char c = Bytes[i];
        if (c == '\r') {
            text += '\n';
            // The LF of a pair is skipped, its break being written already: CR LF CR gives two
            // breaks, not three.
            if (i + 1 < Bytes.size() && Bytes[i + 1] == '\n')
                ++i;
        } else {
            text += c;
        }
    }
    return Utf8(text);
}

std::string SafeSaveName(std::string_view Name) {
    const std::size_t sep = Name.find_last_of("/\\");
    if (sep != std::string_view::npos)
        Name.remove_prefix(sep + 1);
    std::string base;
    base.reserve(Name.size());
    for (char c : Name)
        if (c != '\0')
            base += c;
    // Tested after the NULs are gone, since a NUL between two dots would otherwise hide "..".
    if (base == "." || base == "..")
        base.clear();
    return base;
}

} // namespace zyn
