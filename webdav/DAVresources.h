#pragma once
// DAVresources: the request vocabulary (method names), the 6-bit text
// encoder used for Basic credentials, and the proxy's Basic credentials.
#include "platform/Export.h"
#include "platform/HttpProxy.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zyn {

enum TDAVMethod : std::uint8_t {
    dmPROPFIND = 0,
    dmPROPPATCH = 1,
    dmMKCOL = 2,
    dmGET = 3,
    dmHEAD = 4,
    dmPOST = 5,
    dmDELETE = 6,
    dmPUT = 7,
    dmCOPY = 8,
    dmMOVE = 9,
    dmLOCK = 10,
    dmUNLOCK = 11,
};

inline constexpr std::array<std::string_view, 12> DAVMethodNames = {
    "PROPFIND", "PROPPATCH", "MKCOL", "GET",  "HEAD", "POST",
    "DELETE",   "PUT",       "COPY",  "MOVE", "LOCK", "UNLOCK",
};

// Mode 0: one uuencoded line (length character, then the groups).
// Modes 1 and 2: Base64 of RFC 4648 with "=" padding, no line breaks.
// Any other mode: the 6-bit group values themselves as bytes 0..63.
ZYN_API std::string EncodeText(std::uint8_t Mode, std::string_view Source);

// The Proxy-Authorization value for Proxy's user and password ("Basic
// ..."), empty without a user name.
ZYN_API std::string ProxyCredentials(const TProxySetting& Proxy);

} // namespace zyn
