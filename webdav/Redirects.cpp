/*
 * Decides which request follows a redirect answer and where it goes. RedirectMethod picks the next
 * method, and an empty string from it means the redirect is not followed. ResolveLocation starts
 * from a copy of the asked URL and replaces the scheme, authority and target as far as the
 * Location names them. The scheme is settled first because the default port depends on it. Text
 * that cannot be used ends in EProtocolError, which quotes the Location as it was received.
 */
#include "webdav/Redirects.h"

#include "platform/Authority.h"
#include "platform/DotSegments.h"
#include "platform/Errors.h"
#include "platform/TextUtils.h"

namespace zyn {

namespace {

bool IsReadingMethod(std::string_view Method) {
    return Method == "PROPFIND" || Method == "GET" || Method == "HEAD" || Method == "OPTIONS";
}

[[noreturn]] void Unusable(std::string_view Location) {
    throw EProtocolError("Redirect to an unusable location: \"" + std::string(Location) + "\"");
}

// Reads "host", "host:port", "[v6]" or "[v6]:port" into Url.
void ReadAuthority(std::string_view Authority, std::string_view Location, TRequestUrl& Url) {
    if (const std::size_t at = Authority.rfind('@'); at != std::string_view::npos)
        Authority.remove_prefix(at + 1); // user info never travels with a redirect
    std::string_view host = Authority;
    std::string_view port;
    // Brackets are handled before the search for a port colon, since an IPv6 address has colons of
    // its own: "[::1]:8443" gives host "::1" and port "8443".
    if (!Authority.empty() && Authority.front() == '[') {
        const std::size_t close = Authority.find(']');
        if (close == std::string_view::npos)
            Unusable(Location);
        host = Authority.substr(1, close - 1);
        const std::string_view rest = Authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                Unusable(Location);
            port = rest.substr(1);
        }
    } else if (const std::size_t colon = Authority.rfind(':'); colon != std::string_view::npos) {
        host = Authority.substr(0, colon);
        port = Authority.substr(colon + 1);
    }
    if (host.empty())
        Unusable(Location);
    for (char c : host)
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '\\' || c == '?' || c == '#')
            Unusable(Location);
    Url.Host = std::string(host);
    // Url.Secure must already hold the scheme of the new URL. This default also stands for
    // "host:", where the port is empty.
    Url.Port = Url.Secure ? 443 : 80;
    if (!port.empty()) {
        std::int32_t value = 0;
        for (char c : port) {
            // The range test before each further digit keeps value from overflowing: at most 65535
            // is multiplied, which gives 655359.
            if (c < '0' || c > '9' || value > 65535)
                Unusable(Location);
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535)
            Unusable(Location);
        Url.Port = value;
    }
}

// A target split at its query: the path and "?query" (or "").
std::string_view PathOf(std::string_view Target) {
    return Target.substr(0, Target.find('?'));
}

} // namespace

bool TRequestUrl::SameOrigin(const TRequestUrl& Other) const {
    return Secure == Other.Secure && Port == Other.Port &&
           SameText(UnbracketedHost(Host), UnbracketedHost(Other.Host));
}

std::string TRequestUrl::Text() const {
    return OriginText(Host, Port, Secure) + Target;
}

std::string RedirectMethod(int Status, std::string_view Method) {
    if (Status == 307 || Status == 308)
        return std::string(Method);
    // PROPFIND stays PROPFIND on 301 and 302 but becomes GET on 303, while HEAD stays HEAD. A PUT
    // answered with 302 falls through to "".
    if ((Status == 301 || Status == 302 || Status == 303) && IsReadingMethod(Method))
        return Status == 303 && Method != "HEAD" ? "GET" : std::string(Method);
    return "";
}

TRequestUrl ResolveLocation(const TRequestUrl& Base, std::string_view Location) {
    std::string_view ref = TrimView(Location);
    for (char c : ref)
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7f)
            Unusable(Location);
    // The fragment goes before the scheme is looked for, so a colon inside it is not taken for
    // one. A Location of just "#top" becomes empty and is refused.
    if (const std::size_t hash = ref.find('#'); hash != std::string_view::npos)
        ref = ref.substr(0, hash);
    if (ref.empty())
        Unusable(Location);
    TRequestUrl url = Base;
    // A scheme: letters, digits, "+", "-", "." before the first ":", which
    // comes before any "/", "?".
    const std::size_t colon = ref.find(':');
    // Without "/" or "?" the second search gives npos, so "mailto:x" counts as having a scheme and
    // is refused, while "a/b:c" is a relative path.
    if (colon != std::string_view::npos && colon < ref.find_first_of("/?")) {
        const std::string_view scheme = ref.substr(0, colon);
        if (SameText(scheme, "https"))
            url.Secure = true;
        else if (SameText(scheme, "http"))
            url.Secure = false;
        else
            Unusable(Location);
        ref.remove_prefix(colon + 1);
        if (!ref.starts_with("//"))
            Unusable(Location);
    }
    if (ref.starts_with("//")) {
        ref.remove_prefix(2);
        const std::size_t end = ref.find_first_of("/?");
        ReadAuthority(ref.substr(0, end), Location, url);
        ref = end == std::string_view::npos ? std::string_view() : ref.substr(end);
        if (ref.empty() || ref.front() == '?')
            url.Target = "/" + std::string(ref);
        else
            url.Target.clear();
    } else {
        url.Target.clear();
    }
    // The query is set aside before the dot segments are removed, so dots and slashes in it stay
    // as sent.
    if (url.Target.empty()) {
        const std::size_t query = ref.find('?');
        const std::string_view path = ref.substr(0, query);
        const std::string_view rest = query == std::string_view::npos ? "" : ref.substr(query);
        std::string merged;
        if (path.empty()) {
            merged = std::string(PathOf(Base.Target)); // "?q" keeps the path
        } else if (path.front() == '/') {
            merged = std::string(path);
        } else {
            const std::string_view basePath = PathOf(Base.Target);
            // Everything after the last slash of the base path is replaced: "/dav/a.txt" with "b"
            // gives "/dav/b". A base without a slash adds nothing, as npos + 1 is 0.
            merged = std::string(basePath.substr(0, basePath.rfind('/') + 1)) + std::string(path);
        }
        // As a browser resolves a relative Location: ".." above the root
        // stays at the root.
        url.Target = RemoveDotSegments(merged).Path + std::string(rest);
    }
    return url;
}

std::string_view RequestLineMethod(std::string_view Line) {
    const std::size_t space = Line.find(' ');
    return space == std::string_view::npos ? std::string_view() : Line.substr(0, space);
}

std::string_view RequestLineTarget(std::string_view Line) {
    const std::size_t first = Line.find(' ');
    const std::size_t last = Line.rfind(' ');
    // With a single space both searches meet at the same place and there is no target. Otherwise
    // spaces inside the target are kept: "GET /a b HTTP/1.1" gives "/a b". The result points into
    // Line and lives no longer than its text.
    if (first == std::string_view::npos || last == first)
        return {};
    return Line.substr(first + 1, last - first - 1);
}

} // namespace zyn
