/*
 * Checks how a host, a port and a scheme become text: one table drives three functions, and a
 * second test covers the brackets around an IPv6 address. The place keeps its port in every row,
 * while authority and origin drop it when it is the scheme's own default, 80 for HTTP or 443 for
 * HTTPS.
 */
#include "platform/Authority.h"

#include <gtest/gtest.h>

namespace {

struct AuthorityCase {
    // An IPv6 address may come bare or already bracketed; "::1" and "[::1]" both end up in one
    // pair of brackets.
    const char* Host;
    int Port;
    bool Secure;
    const char* Place;
    const char* Authority;
    const char* Origin;
};

const AuthorityCase kAuthorityCases[] = {
    {"127.0.0.1", 80, false, "127.0.0.1:80", "127.0.0.1", "http://127.0.0.1"},
    {"127.0.0.1", 8080, false, "127.0.0.1:8080", "127.0.0.1:8080", "http://127.0.0.1:8080"},
    {"dav.example.org", 443, true, "dav.example.org:443", "dav.example.org",
     "https://dav.example.org"},
    // The other scheme's default port is no default here.
    {"dav.example.org", 80, true, "dav.example.org:80", "dav.example.org:80",
     "https://dav.example.org:80"},
    {"dav.example.org", 443, false, "dav.example.org:443", "dav.example.org:443",
     "http://dav.example.org:443"},
    {"::1", 8080, false, "[::1]:8080", "[::1]:8080", "http://[::1]:8080"},
    {"[::1]", 8443, true, "[::1]:8443", "[::1]:8443", "https://[::1]:8443"},
    {"::1", 80, false, "[::1]:80", "[::1]", "http://[::1]"},
};

TEST(Authority, PlaceAuthorityAndOriginNameTheServerAlike) {
    for (const AuthorityCase& c : kAuthorityCases) {
        SCOPED_TRACE(std::string(c.Host) + " " + std::to_string(c.Port));
        EXPECT_EQ(zyn::PlaceText(c.Host, c.Port), c.Place);
        EXPECT_EQ(zyn::AuthorityText(c.Host, c.Port, c.Secure), c.Authority);
        EXPECT_EQ(zyn::OriginText(c.Host, c.Port, c.Secure), c.Origin);
    }
}

TEST(Authority, BracketsAreAddedOnceAndTakenOff) {
    EXPECT_EQ(zyn::BracketedHost("fe80::1"), "[fe80::1]");
    EXPECT_EQ(zyn::BracketedHost("[fe80::1]"), "[fe80::1]");
    EXPECT_EQ(zyn::UnbracketedHost("[fe80::1]"), "fe80::1");
    EXPECT_EQ(zyn::UnbracketedHost("host"), "host");
    // A lone "[" has no closing bracket to pair with, so it comes back unchanged, not empty.
    EXPECT_EQ(zyn::UnbracketedHost("["), "[");
}

} // namespace
