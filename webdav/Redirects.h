#pragma once
// Redirects: which answers the client follows for which method, and where a
// Location header points, resolved against the URL of the request that got
// it.
#include "platform/Export.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zyn {

// The most redirects one exchange follows before it gives up.
inline constexpr int MaxRedirects = 5;

// Where one request goes: the origin (scheme, host, port) and the request
// target (path and query, "%" escapes as sent).
struct ZYN_API TRequestUrl {
    bool Secure = false;
    std::string Host; // without URL brackets
    std::int32_t Port = 80;
    std::string Target = "/";

    // The same scheme, host (ASCII case ignored) and port.
    bool SameOrigin(const TRequestUrl& Other) const;
    // "https://[::1]:8443/dav/" as a user would type it.
    std::string Text() const;
};

// The method of the request that follows a redirect answer Status to a
// request of Method (a method name as on the request line), or "" when the
// answer is not to be followed: 301, 302, 303, 307 and 308 for the reading
// methods (PROPFIND, GET, HEAD, OPTIONS), 303 turning them into GET; only
// 307 and 308, which keep the method and the body, for every other method.
ZYN_API std::string RedirectMethod(int Status, std::string_view Method);

// The URL Location names, resolved against Base: an absolute http or https
// URL, a scheme-relative "//host/path", an absolute path or a relative
// reference (dot segments removed, the fragment dropped). Raises
// EProtocolError "Redirect to an unusable location: ..." for an empty
// Location, another scheme, or an authority without a usable host or port.
ZYN_API TRequestUrl ResolveLocation(const TRequestUrl& Base, std::string_view Location);

// The request target of Line, a request line ("GET /a HTTP/1.1"), and its
// method; both empty when Line is no request line.
ZYN_API std::string_view RequestLineMethod(std::string_view Line);
ZYN_API std::string_view RequestLineTarget(std::string_view Line);

} // namespace zyn
