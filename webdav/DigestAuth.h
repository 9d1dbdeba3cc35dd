#pragma once
// Digest access authentication (RFC 7616): reading a server's challenges,
// choosing the strongest one offered, and computing the Authorization value
// of each request, with the hashes (MD5, SHA-256, SHA-512/256) from
// OpenSSL.
#include "platform/Export.h"
#include "platform/StringList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zyn {

// One Digest challenge of a WWW-Authenticate header.
struct TDigestChallenge {
    std::string Realm;
    std::string Nonce;
    std::string Opaque;
    std::string Algorithm = "MD5"; // as the server named it ("SHA-256-sess", ...)
    bool QopAuth = false;          // qop offered, with "auth" among its values
    bool QopOffered = false;       // a qop parameter at all
    bool Stale = false;
    bool UserHash = false;
};

// The Digest challenges of the answer's WWW-Authenticate lines (header lines
// as received, status line first), in the order offered; challenges of
// other schemes are passed over.
ZYN_API std::vector<TDigestChallenge> DigestChallenges(const TStringList& ResponseHeaders);

// Whether the answer carries any challenge of scheme Scheme ("Basic", ...).
ZYN_API bool OffersScheme(const TStringList& ResponseHeaders, std::string_view Scheme);

// The strongest challenge this client can answer (SHA-512-256, then SHA-256,
// then MD5; the -sess forms ranked with their hash; qop "auth" or no qop),
// false when none fits.
ZYN_API bool ChooseDigest(const std::vector<TDigestChallenge>& Offered, TDigestChallenge& Chosen);

// The hex digest of Data under the hash of Algorithm ("MD5", "SHA-256",
// "SHA-512-256", each also with "-sess"); empty for an unknown algorithm.
ZYN_API std::string DigestHex(std::string_view Algorithm, std::string_view Data);

// The Authorization value ("Digest username=..., response=...") for Method on
// Uri with the given cnonce and nonce count.
ZYN_API std::string DigestAuthorization(const TDigestChallenge& Challenge, std::string_view User,
                                        std::string_view Password, std::string_view Method,
                                        std::string_view Uri, std::string_view CNonce,
                                        std::uint32_t NonceCount);

// A fresh client nonce: 16 random bytes from OpenSSL, as hex.
ZYN_API std::string NewCNonce();

// What the client knows of one origin's Digest challenge between requests:
// the challenge last taken and how many requests have used its nonce, so
// that later requests to the origin answer it at once, without a 401 first.
struct TDigestState {
    std::string Origin; // OriginText of the server that challenged
    TDigestChallenge Challenge;
    std::uint32_t NonceCount = 0;

    // The value for the next request, counting it under the nonce.
    std::string Next(std::string_view User, std::string_view Password, std::string_view Method,
                     std::string_view Uri);
};

} // namespace zyn
