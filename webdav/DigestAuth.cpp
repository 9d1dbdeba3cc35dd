/*
 * Turns the WWW-Authenticate lines of a refused answer into the Authorization value of the next
 * request. The lines are first split into challenges of any scheme, then the Digest ones become
 * TDigestChallenge records, from which the strongest answerable one is picked. That choice has to
 * be stored in a TDigestState before Next is called, since Next hashes the credentials, method and
 * target under its nonce. The nonce count in that state is the one thing that changes from request
 * to request under the same challenge; everything else here works on its arguments alone.
 */
#include "webdav/DigestAuth.h"

#include "platform/Errors.h"
#include "platform/TextUtils.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <memory>

namespace zyn {

namespace {

// Bytes from 0x80 up are refused whether char is signed or not: as negative values they fail the
// first test, as 128 and more the second.
bool IsTokenChar(char c) {
    return c > ' ' && c < 0x7f &&
           std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

void SkipBlanks(std::string_view S, std::size_t& At) {
    while (At < S.size() && (S[At] == ' ' || S[At] == '\t'))
        ++At;
}

// A token, or a quoted string with its escapes undone.
std::string ReadValue(std::string_view S, std::size_t& At) {
    std::string out;
    if (At < S.size() && S[At] == '"') {
        for (++At; At < S.size() && S[At] != '"'; ++At) {
            // A backslash as the very last byte has nothing to escape and is kept as itself; a
            // string whose closing quote is missing runs to the end of S.
            if (S[At] == '\\' && At + 1 < S.size())
                ++At;
            out += S[At];
        }
        if (At < S.size())
            ++At; // the closing quote
        return out;
    }
    // token68 values (Base64 with "=" padding) are read whole too.
    while (At < S.size() && (IsTokenChar(S[At]) || S[At] == '=' || S[At] == '/'))
        out += S[At++];
    return out;
}

struct TChallenge {
    std::string Scheme;
    std::vector<std::pair<std::string, std::string>> Params;
};

// Every challenge of one WWW-Authenticate value: "Scheme a=b, c=\"d\", Other ...".
void ReadChallenges(std::string_view S, std::vector<TChallenge>& Out) {
    std::size_t at = 0;
    while (at < S.size()) {
        SkipBlanks(S, at);
        // Commas part both the parameters of one challenge and the challenges themselves, so they
        // decide nothing here; what follows the next token does.
        if (at < S.size() && S[at] == ',') {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < S.size() && IsTokenChar(S[at]))
            ++at;
        if (at == start) {
            // Without this step the loop would stand still on such a byte. After trailing blanks
            // it moves one past the end, which the loop test also takes as the end.
            ++at; // a stray byte: passed over
            continue;
        }
        const std::string token(S.substr(start, at - start));
        SkipBlanks(S, at);
        // An equals sign makes the token a parameter of the challenge opened last, anything else
        // opens a new one. In "Digest realm=a, Basic realm=b" the words Digest and Basic are each
        // followed by another word, so two challenges with one parameter each result.
        if (at < S.size() && S[at] == '=' && !Out.empty()) {
            ++at;
            SkipBlanks(S, at);
            Out.back().Params.emplace_back(token, ReadValue(S, at));
        } else {
            Out.push_back({token, {}});
        }
    }
}

std::vector<TChallenge> AllChallenges(const TStringList& ResponseHeaders) {
    std::vector<TChallenge> all;
    for (int i = 1; i < ResponseHeaders.Count(); ++i) {
        const std::string_view line = ResponseHeaders[i];
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos ||
            !SameText(TrimView(line.substr(0, colon)), "WWW-Authenticate"))
            continue;
        ReadChallenges(TrimView(line.substr(colon + 1)), all);
    }
    return all;
}

// The hash of an algorithm name without its "-sess"; nullptr when unknown.
const EVP_MD* HashOf(std::string_view Algorithm) {
    if (Algorithm.size() > 5 && SameText(Algorithm.substr(Algorithm.size() - 5), "-sess"))
        Algorithm.remove_suffix(5);
    if (SameText(Algorithm, "MD5"))
        return EVP_md5();
    if (SameText(Algorithm, "SHA-256"))
        return EVP_sha256();
    if (SameText(Algorithm, "SHA-512-256"))
        return EVP_sha512_256();
    return nullptr;
}

// Ranks by comparing pointers, which works because OpenSSL hands out the same method object on
// each call. 0 marks an algorithm that cannot be computed.
int Strength(std::string_view Algorithm) {
    const EVP_MD* md = HashOf(Algorithm);
    if (md == EVP_sha512_256())
        return 3;
    if (md == EVP_sha256())
        return 2;
    return md != nullptr ? 1 : 0;
}

bool IsSess(std::string_view Algorithm) {
    return Algorithm.size() > 5 && SameText(Algorithm.substr(Algorithm.size() - 5), "-sess");
}

// The digits must be lowercase: the hex text of one hash is input to the next, so capitals would
// give another response.
std::string Hex(const unsigned char* Bytes, std::size_t Count) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(Count * 2);
    for (std::size_t i = 0; i < Count; ++i) {
        out += Digits[Bytes[i] >> 4];
        out += Digits[Bytes[i] & 15];
    }
    return out;
}

// Value as a quoted string; CR, LF and other control bytes would end the
// header line and are refused.
std::string Quote(std::string_view Value, const char* What) {
    std::string out = "\"";
    for (char c : Value) {
        // The cast lets UTF-8 bytes through, which a signed char would hold as negative values
        // below the blank.
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7f)
            throw ERequestError(std::string(What) + " holds a control character, which Digest " +
                                "credentials cannot carry");
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// The flag, not an empty result, tells the first part, so empty parts keep their colons: "", "r",
// "p" gives ":r:p".
std::string Joined(std::initializer_list<std::string_view> Parts) {
    std::string out;
    bool first = true;
    for (std::string_view p : Parts) {
        if (!first)
            out += ':';
        first = false;
        out += p;
    }
    return out;
}

} // namespace

std::vector<TDigestChallenge> DigestChallenges(const TStringList& ResponseHeaders) {
    std::vector<TDigestChallenge> out;
    for (const TChallenge& c : AllChallenges(ResponseHeaders)) {
        if (!SameText(c.Scheme, "Digest"))
            continue;
        TDigestChallenge d;
        for (const auto& [name, value] : c.Params) {
            if (SameText(name, "realm"))
                d.Realm = value;
            else if (SameText(name, "nonce"))
                d.Nonce = value;
            else if (SameText(name, "opaque"))
                d.Opaque = value;
            else if (SameText(name, "algorithm"))
                d.Algorithm = value;
            else if (SameText(name, "stale"))
                d.Stale = SameText(value, "true");
            else if (SameText(name, "userhash"))
                d.UserHash = SameText(value, "true");
            else if (SameText(name, "qop")) {
                // An offered list without "auth" leaves QopAuth false, and ChooseDigest then
                // passes the challenge over. For "auth-int, auth" the first piece fails and the
                // second, trimmed, matches.
                d.QopOffered = true;
                std::string_view rest = value;
                while (!rest.empty()) {
                    const std::size_t comma = rest.find(',');
                    d.QopAuth = d.QopAuth || SameText(TrimView(rest.substr(0, comma)), "auth");
                    if (comma == std::string_view::npos)
                        break;
                    rest.remove_prefix(comma + 1);
                }
            }
        }
        out.push_back(std::move(d));
    }
    return out;
}

bool OffersScheme(const TStringList& ResponseHeaders, std::string_view Scheme) {
    for (const TChallenge& c : AllChallenges(ResponseHeaders))
        if (SameText(c.Scheme, Scheme))
            return true;
    return false;
}

bool ChooseDigest(const std::vector<TDigestChallenge>& Offered, TDigestChallenge& Chosen) {
    // Starting at 0 shuts out unknown algorithms, and a tie keeps the earlier offer: of MD5,
    // SHA-256 and SHA-256-sess the second is taken. Chosen stays untouched when the result is
    // false.
    int best = 0;
    for (const TDigestChallenge& c : Offered) {
        const int strength = Strength(c.Algorithm);
        // qop "auth-int" alone asks for a hash of the body, which is not offered.
        if (c.Nonce.empty() || (c.QopOffered && !c.QopAuth) || strength <= best)
            continue;
        best = strength;
        Chosen = c;
    }
    return best > 0;
}

std::string DigestHex(std::string_view Algorithm, std::string_view Data) {
    const EVP_MD* md = HashOf(Algorithm);
    if (md == nullptr)
        return {};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(Data.data(), Data.size(), out, &size, md, nullptr) != 1)
        throw EZynError("Digest computation failed");
    return Hex(out, size);
}

std::string DigestAuthorization(const TDigestChallenge& Challenge, std::string_view User,
                                std::string_view Password, std::string_view Method,
                                std::string_view Uri, std::string_view CNonce,
                                std::uint32_t NonceCount) {
    const std::string_view alg = Challenge.Algorithm;
    std::string ha1 = DigestHex(alg, Joined({User, Challenge.Realm, Password}));
    // The session form hashes the first result again with both nonces, so the value depends on the
    // cnonce of this call.
    if (IsSess(alg))
        ha1 = DigestHex(alg, Joined({ha1, Challenge.Nonce, CNonce}));
    const std::string ha2 = DigestHex(alg, Joined({Method, Uri}));
    // Eight hex digits and the closing NUL, enough for any 32-bit count: 10 becomes "0000000a".
    // The same text goes into the hash and the header.
    char nc[9];
    std::snprintf(nc, sizeof nc, "%08x", NonceCount);
    const std::string response =
        Challenge.QopAuth ? DigestHex(alg, Joined({ha1, Challenge.Nonce, nc, CNonce, "auth", ha2}))
                          : DigestHex(alg, Joined({ha1, Challenge.Nonce, ha2}));
    // Only the name sent is hashed; ha1 above is built from the plain name in either case.
    const std::string user =
        Challenge.UserHash ? DigestHex(alg, Joined({User, Challenge.Realm})) : std::string(User);
    std::string v = "Digest username=" + Quote(user, "The user name");
    v += ", realm=" + Quote(Challenge.Realm, "The realm");
    v += ", uri=" + Quote(Uri, "The request target");
    v += ", algorithm=" + Challenge.Algorithm;
    v += ", nonce=" + Quote(Challenge.Nonce, "The nonce");
    // The server needs these values to recompute the qop form of the response; the older form
    // without qop hashes neither count nor "auth".
    if (Challenge.QopAuth) {
        v += ", nc=";
        v += nc;
        v += ", cnonce=" + Quote(CNonce, "The cnonce");
        v += ", qop=auth";
    }
    v += ", response=\"" + response + "\"";
    if (!Challenge.Opaque.empty())
        v += ", opaque=" + Quote(Challenge.Opaque, "The opaque value");
    if (Challenge.UserHash)
        v += ", userhash=true";
    return v;
}

std::string NewCNonce() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw EZynError("No random bytes for the Digest cnonce");
    return Hex(bytes, sizeof bytes);
}

std::string TDigestState::Next(std::string_view User, std::string_view Password,
                               std::string_view Method, std::string_view Uri) {
    // Counted before use, so the first request under a nonce carries 00000001. Whoever stores a
    // new challenge must set the count back to 0, as RunHops does. Method and Uri have to match
    // the request line, since both are hashed.
    ++NonceCount;
    return DigestAuthorization(Challenge, User, Password, Method, Uri, NewCNonce(), NonceCount);
}

} // namespace zyn
