#include "platform/HttpProxy.h"

#include "platform/Authority.h"
#include "platform/Errors.h"
#include "platform/TcpClient.h"
#include "platform/TextUtils.h"
#include "platform/UrlCode.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>

namespace zyn {

namespace {

// The address as an error message may show it: a password in it is not shown.
std::string Shown(std::string_view Text) {
    const std::size_t start = Text.find("://") == std::string_view::npos ? 0 : Text.find("://") + 3;
    const std::size_t at = Text.rfind('@');
    if (at == std::string_view::npos || at < start)
        return std::string(Text);
    return std::string(Text.substr(0, start)) + "****" + std::string(Text.substr(at));
}

[[noreturn]] void Invalid(std::string_view Text) {
    throw ERequestError("Invalid proxy address: \"" + Shown(Text) + "\"");
}

// The head of a tunnel answer is small; more is no proxy speaking.
constexpr std::size_t MaxTunnelLine = 16 * 1024;
constexpr int MaxTunnelLines = 200;

bool ReadPort(std::string_view Digits, std::int32_t& Port) {
    if (Digits.empty() || Digits.size() > 5)
        return false;
    std::int32_t value = 0;
    for (char c : Digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    Port = value;
    return true;
}

// Host ends with Domain as a whole label: "a.example.org" and "example.org"
// end with "example.org", "badexample.org" does not.
bool InDomain(std::string_view Host, std::string_view Domain) {
    if (Domain.empty() || Host.size() < Domain.size())
        return false;
    if (!SameText(Host.substr(Host.size() - Domain.size()), Domain))
        return false;
    return Host.size() == Domain.size() || Host[Host.size() - Domain.size() - 1] == '.';
}

} // namespace

TProxySetting ParseProxy(std::string_view Text) {
    std::string_view rest = TrimView(Text);
    TProxySetting proxy;
    if (rest.empty())
        return proxy;
    if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
        if (!SameText(rest.substr(0, scheme), "http"))
            Invalid(Text);
        rest.remove_prefix(scheme + 3);
    }
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
        if (rest.substr(slash) != "/")
            Invalid(Text); // a proxy is an authority, never a path
        rest = rest.substr(0, slash);
    }
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view info = rest.substr(0, at);
        const std::size_t colon = info.find(':');
        proxy.User = UrlDecode(info.substr(0, colon));
        if (colon != std::string_view::npos)
            proxy.Password = UrlDecode(info.substr(colon + 1));
        rest.remove_prefix(at + 1);
    }
    std::string_view host = rest;
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            Invalid(Text);
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty() && (after.front() != ':' || (port = after.substr(1)).empty()))
            Invalid(Text);
    } else if (const std::size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (port.empty())
            Invalid(Text);
    }
    if (host.empty())
        Invalid(Text);
    for (char c : host)
        if (static_cast<unsigned char>(c) <= ' ' || c == '@' || c == '?' || c == '#')
            Invalid(Text);
    proxy.Host = std::string(host);
    proxy.Port = DefaultProxyPort;
    if (!port.empty() && !ReadPort(port, proxy.Port))
        Invalid(Text);
    return proxy;
}

bool BypassesProxy(std::string_view NoProxy, std::string_view Host, std::int32_t Port) {
    const std::string host = UnbracketedHost(Host);
    std::size_t at = 0;
    while (at < NoProxy.size()) {
        const std::size_t end = NoProxy.find_first_of(", \t", at);
        std::string_view entry =
            NoProxy.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? NoProxy.size() : end + 1;
        if (entry.empty())
            continue;
        if (entry == "*")
            return true;
        // An optional port: "host:8080", "[::1]:8080"; a bare IPv6 address has no port.
        std::int32_t port = 0;
        if (entry.front() == '[') {
            const std::size_t close = entry.find(']');
            if (close == std::string_view::npos)
                continue;
            if (close + 1 < entry.size() &&
                (entry[close + 1] != ':' || !ReadPort(entry.substr(close + 2), port)))
                continue;
            entry = entry.substr(1, close - 1);
        } else if (entry.find(':') == entry.rfind(':') &&
                   entry.find(':') != std::string_view::npos) {
            if (!ReadPort(entry.substr(entry.find(':') + 1), port))
                continue;
            entry = entry.substr(0, entry.find(':'));
        }
        if (port != 0 && port != Port)
            continue;
        if (!entry.empty() && entry.front() == '.')
            entry.remove_prefix(1);
        if (InDomain(host, entry))
            return true;
    }
    return false;
}

std::string ProxyFromEnvironment(bool Secure, std::string_view Host, std::int32_t Port,
                                 const TEnvLookup& Lookup) {
    const std::string host = UnbracketedHost(Host);
    in_addr v4{};
    in6_addr v6{};
    const bool loopback =
        SameText(host, "localhost") ||
        (inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127) ||
        (inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6));
    if (loopback)
        return {};
    auto get = [&](const char* Name) -> std::string {
        const char* v = Lookup ? Lookup(Name) : std::getenv(Name);
        return v != nullptr ? std::string(v) : std::string();
    };
    std::string proxy = Secure ? get("https_proxy") : get("http_proxy");
    if (proxy.empty()) {
        if (Secure)
            proxy = get("HTTPS_PROXY");
        else if (get("REQUEST_METHOD").empty())
            proxy = get("HTTP_PROXY");
    }
    if (TrimView(proxy).empty())
        return {};
    std::string noProxy = get("no_proxy");
    if (noProxy.empty())
        noProxy = get("NO_PROXY");
    if (BypassesProxy(noProxy, Host, Port))
        return {};
    return proxy;
}

void OpenTunnel(TTcpClient& Client, std::string_view Host, std::int32_t Port,
                std::string_view Authorization) {
    const std::string authority = PlaceText(Host, Port);
    std::string head = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (!Authorization.empty())
        head += "Proxy-Authorization: " + std::string(Authorization) + "\r\n";
    head += "\r\n";
    Client.Write(head);
    std::string status;
    if (!Client.ReadLn(status, MaxTunnelLine))
        throw EProtocolError("Proxy answered the tunnel request with an overlong line");
    std::string line;
    for (int lines = 0;; ++lines) {
        if (!Client.ReadLn(line, MaxTunnelLine) || lines > MaxTunnelLines)
            throw EProtocolError("Proxy answered the tunnel request with an overlong head");
        if (line.empty())
            break;
    }
    // "HTTP/1.1 200 Connection established"
    const bool http = status.compare(0, 5, "HTTP/") == 0 && status.size() >= 12;
    if (http && status[9] == '2')
        return;
    const std::string shown =
        http ? std::string(TrimView(std::string_view(status).substr(9))) : "no HTTP answer";
    throw ESocketError("Proxy refused the tunnel to " + authority + ": " + shown);
}

} // namespace zyn
