/*
 * Builds the texts that name a server, each from the one before: BracketedHost feeds PlaceText,
 * either of them feeds AuthorityText, and OriginText puts the scheme in front, so brackets are
 * added in one place.
 */
#include "platform/Authority.h"

namespace zyn {

std::string BracketedHost(std::string_view Host) {
    // A colon marks an IPv6 literal, so Host must come without its port.
    if (Host.find(':') == std::string_view::npos || (!Host.empty() && Host.front() == '['))
        return std::string(Host);
    std::string s = "[";
    s += Host;
    s += ']';
    return s;
}

std::string UnbracketedHost(std::string_view Host) {
    if (Host.size() >= 2 && Host.front() == '[' && Host.back() == ']')
        return std::string(Host.substr(1, Host.size() - 2));
    return std::string(Host);
}

std::string PlaceText(std::string_view Host, std::int32_t Port) {
    std::string s = BracketedHost(Host);
    s += ':';
    s += std::to_string(Port);
    return s;
}

std::string AuthorityText(std::string_view Host, std::int32_t Port, bool Secure) {
    if (Port == (Secure ? 443 : 80))
        return BracketedHost(Host);
    return PlaceText(Host, Port);
}

std::string OriginText(std::string_view Host, std::int32_t Port, bool Secure) {
    return (Secure ? "https://" : "http://") + AuthorityText(Host, Port, Secure);
}

} // namespace zyn
