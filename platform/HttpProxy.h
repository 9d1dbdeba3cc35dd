#pragma once
// An HTTP proxy between the client and its servers: its address as a user
// writes it ("http://user:password@proxy.example.org:3128"), the choice of
// proxy from the environment (https_proxy, http_proxy, no_proxy, as curl
// and desktop programs read them), and the CONNECT tunnel that carries TLS
// to the server through it.
#include "platform/Export.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zyn {

class TTcpClient;

struct TProxySetting {
    std::string Host; // without URL brackets; empty: no proxy
    std::int32_t Port = 0;
    std::string User; // percent-escapes undone
    std::string Password;
};

// The port a proxy address without one gets, as curl gives it.
inline constexpr std::int32_t DefaultProxyPort = 1080;

// Reads "http://[user[:password]@]host[:port][/]" (also without "http://");
// an empty or blank text gives no proxy. Raises ERequestError "Invalid proxy
// address: ..." for another scheme or an unusable host or port.
ZYN_API TProxySetting ParseProxy(std::string_view Text);

// Whether a request to Host:Port goes around the proxy by the no_proxy list
// NoProxy: names separated by commas or blanks, "*" for all, a name for
// itself and its subdomains (".example.org" the same), an IP address
// literally, an optional ":port" limiting an entry to that port.
ZYN_API bool BypassesProxy(std::string_view NoProxy, std::string_view Host, std::int32_t Port);

// The proxy address for a request to Host:Port from the environment:
// https_proxy (for TLS) or http_proxy, each read in lower case first, then
// in upper case (HTTP_PROXY only where REQUEST_METHOD is unset, as curl does
// against the "httpoxy" injection of CGI), and "" when no_proxy (or
// NO_PROXY) lets Host bypass it. The loopback host (localhost, 127.x.x.x,
// ::1) is always reached directly, as desktop proxy settings have it. Lookup reads a variable
// (nullptr: unset); the default reads the process's environment.
using TEnvLookup = std::function<const char*(const char* Name)>;
ZYN_API std::string ProxyFromEnvironment(bool Secure, std::string_view Host, std::int32_t Port,
                                         const TEnvLookup& Lookup = {});

// Asks the proxy that Client is connected to for a tunnel to Host:Port
// (CONNECT, with Authorization as the Proxy-Authorization value when not
// empty) and reads its answer. Raises ESocketError "Proxy refused the tunnel
// to host:port: 403 Forbidden" for any answer but 2xx.
ZYN_API void OpenTunnel(TTcpClient& Client, std::string_view Host, std::int32_t Port,
                        std::string_view Authorization);

} // namespace zyn
