#pragma once
// The texts that name a server: the place in error messages and dialogs
// ("[::1]:8080", "dav.example.org:443"), the authority of the Host line and
// of absolute URLs (the port left out when it is the scheme's own), and the
// origin ("https://[::1]:8443"). One routine each, so that every message,
// header and key names a server the same way.
#include "platform/Export.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zyn {

// The host as it stands in a URL: an IPv6 literal in brackets, a host name or
// an IPv4 address as it is. Brackets already there are kept, not doubled.
ZYN_API std::string BracketedHost(std::string_view Host);

// The host without URL brackets: "[::1]" gives "::1"; anything else as it is.
ZYN_API std::string UnbracketedHost(std::string_view Host);

// "host:port" with an IPv6 literal bracketed, for messages: "[::1]:8080".
ZYN_API std::string PlaceText(std::string_view Host, std::int32_t Port);

// The authority of a request to Host:Port: "host" when Port is the scheme's
// default (443 with TLS, 80 without), "host:port" otherwise; IPv6 bracketed.
ZYN_API std::string AuthorityText(std::string_view Host, std::int32_t Port, bool Secure);

// "http://" or "https://" and the authority: the origin of every request.
ZYN_API std::string OriginText(std::string_view Host, std::int32_t Port, bool Secure);

} // namespace zyn
