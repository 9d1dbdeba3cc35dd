// Digest authentication: the worked examples of RFC 7616 and RFC 2617 as
// vectors, reading and choosing challenges, and the exchanges against a
// scripted server (the retry after a challenge, the nonce count, a stale
// nonce, a wrong password, Digest only once a server asked for it).
#include "ExchangeFixture.h"

#include "platform/TextUtils.h"
#include "webdav/DigestAuth.h"

#include <map>

namespace zyn::test {
namespace {

// Builds an answer's header list in the shape the parser gets it: the status line at index 0, the
// header lines after it.
TStringList Lines(std::initializer_list<std::string> L) {
    TStringList out;
    out.Add("HTTP/1.1 401 Unauthorized");
    for (const auto& l : L)
        out.Add(l);
    return out;
}

// The parameters of a "Digest a=b, c=\"d\"" value, quotes taken off.
std::map<std::string, std::string> Params(std::string_view V) {
    std::map<std::string, std::string> out;
    // Drops the scheme name and the blank after it. With no blank in V, npos + 1 wraps to 0 and
    // nothing is removed.
    V.remove_prefix(V.find(' ') + 1);
    while (!V.empty()) {
        const std::size_t eq = V.find('=');
        std::string name(TrimView(V.substr(0, eq)));
        V.remove_prefix(eq + 1);
        std::string value;
        // A quoted value runs to the next quote, so commas inside it do not split it: realm="a,
        // b", nc=00000001 gives "a, b" and "00000001". Backslash escapes are not undone, so this
        // helper suits values without escaped quotes.
        if (V.front() == '"') {
            const std::size_t close = V.find('"', 1);
            value = std::string(V.substr(1, close - 1));
            V.remove_prefix(close + 1);
        } else {
            value = std::string(V.substr(0, V.find(',')));
            V.remove_prefix(value.size());
        }
        out[name] = value;
        // Looks for the comma only after the value has been taken off. When there is none, V
        // becomes empty and the loop ends.
        const std::size_t comma = V.find(',');
        V = comma == std::string_view::npos ? std::string_view() : V.substr(comma + 1);
    }
    return out;
}

TEST(DigestVectors, TheWorkedExamplesOfTheRfcs) {
    struct Case {
        const char* Name;
        const char* Algorithm;
        const char* Realm;
        const char* Nonce;
        const char* Password;
        const char* CNonce;
        const char* Response;
    };
    const Case cases[] = {
        {"RFC 7616 MD5", "MD5", "http-auth@example.org",
         "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", "Circle of Life",
         "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", "8ca523f5e9506fed4657c9700eebdbec"},
        {"RFC 7616 SHA-256", "SHA-256", "http-auth@example.org",
         "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", "Circle of Life",
         "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
         "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
        {"RFC 2617", "MD5", "testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093",
         "Circle Of Life", "0a4f113b", "6629fae49393a05397450978507c4ef1"},
    };
    // The three vectors share the user name, method, URI and a count of 1, which are therefore
    // fixed in the call; the rows hold what differs.
    for (const auto& c : cases) {
        TDigestChallenge ch;
        ch.Realm = c.Realm;
        ch.Nonce = c.Nonce;
        ch.Algorithm = c.Algorithm;
        ch.QopOffered = ch.QopAuth = true;
        // The opaque value takes no part in the hash, so any text leaves the expected response
        // unchanged. It must merely come back as it was given.
        ch.Opaque = "opaque";
        const std::string v =
            DigestAuthorization(ch, "Mufasa", c.Password, "GET", "/dir/index.html", c.CNonce, 1);
        // Not const, because operator[] inserts an empty string for a missing parameter. A
        // parameter left out thus shows up as a failed comparison, not as a crash.
        auto p = Params(v);
        EXPECT_EQ(p["response"], c.Response) << c.Name;
        EXPECT_EQ(p["username"], "Mufasa");
        EXPECT_EQ(p["uri"], "/dir/index.html");
        // The count is sent as eight hexadecimal digits and enters the hash in that form, so the
        // padding matters.
        EXPECT_EQ(p["nc"], "00000001");
        EXPECT_EQ(p["qop"], "auth");
        EXPECT_EQ(p["cnonce"], c.CNonce);
        EXPECT_EQ(p["algorithm"], c.Algorithm);
        EXPECT_EQ(p["opaque"], "opaque");
    }
    // SHA-512/256 with a hashed user name: the example of RFC 7616 3.9.2,
    // whose printed hashes are wrong (erratum 4897); the user hash here is
    // the one `openssl dgst -sha512-256` gives for "user:realm".
    TDigestChallenge ch;
    ch.Realm = "api@example.org";
    ch.Nonce = "5TsQWLVdgBdmrQ0XsxbDODV+57QdFR34I9HAbC/RVvkK";
    ch.Algorithm = "SHA-512-256";
    ch.QopOffered = ch.QopAuth = true;
    // With this flag the username parameter carries the hash of "user:realm" in place of the name,
    // and userhash=true tells the server so. The name here holds UTF-8 bytes beyond ASCII, which
    // are hashed as they stand.
    ch.UserHash = true;
    auto p =
        Params(DigestAuthorization(ch, "J\xC3\xA4s\xC3\xB8n Doe", "Secret, or not?", "GET",
                                   "/doe.json", "NTg6RKcb9boFIAS3KrFK9BGeh+iDa/sm6jUMp2wds69v", 1));
    EXPECT_EQ(p["username"], "793263caabb707a56211940d90411ea4a575adeccb7e360aeb624ed06ece9b0b");
    // A 256-bit digest is 64 hexadecimal digits. Only the length is checked here, since there is
    // no reliable printed value to compare with.
    EXPECT_EQ(p["response"].size(), 64u);
    EXPECT_EQ(p["userhash"], "true");
    // Without qop (RFC 2069 servers): H(HA1:nonce:HA2), no nc or cnonce.
    TDigestChallenge old;
    // Algorithm and both qop fields keep their defaults. The expected response below is built with
    // MD5, the algorithm that applies when a challenge names none.
    old.Realm = "testrealm@host.com";
    old.Nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    p = Params(DigestAuthorization(old, "Mufasa", "Circle Of Life", "GET", "/dir/index.html",
                                   "unused", 1));
    const std::string ha1 = DigestHex("MD5", "Mufasa:testrealm@host.com:Circle Of Life");
    const std::string ha2 = DigestHex("MD5", "GET:/dir/index.html");
    EXPECT_EQ(p["response"], DigestHex("MD5", ha1 + ":" + old.Nonce + ":" + ha2));
    EXPECT_EQ(p.count("nc"), 0u);
    EXPECT_EQ(p.count("cnonce"), 0u);
    // The -sess forms hash the nonces into HA1.
    TDigestChallenge sess = old;
    // Only the algorithm and qop differ from the challenge above, so ha1 and ha2 can be used
    // again.
    sess.Algorithm = "MD5-sess";
    sess.QopOffered = sess.QopAuth = true;
    p = Params(
        DigestAuthorization(sess, "Mufasa", "Circle Of Life", "GET", "/dir/index.html", "c1", 2));
    // The session HA1 is the hash of the plain HA1, the nonce and the cnonce "c1". The response
    // then hashes that value with the count, here 2 and so 00000002.
    const std::string sessHa1 = DigestHex("MD5", ha1 + ":" + old.Nonce + ":c1");
    EXPECT_EQ(p["response"],
              DigestHex("MD5", sessHa1 + ":" + old.Nonce + ":00000002:c1:auth:" + ha2));
}

TEST(DigestChallenges, AreReadFromEveryLineAndTheStrongestIsChosen) {
    // The commas are the hard part: they separate parameters, but also challenges within one line,
    // and they occur inside quoted values. The second line holds two Digest challenges, n1 and n2,
    // and the quoted "auth,auth-int" must not be split as a parameter.
    const TStringList answer = Lines({
        "WWW-Authenticate: Basic realm=\"b, with comma\"",
        "www-authenticate: Digest realm=\"r\", qop=\"auth,auth-int\", algorithm=MD5, "
        "nonce=\"n1\", opaque=\"o\", Digest realm=\"r\", qop=\"auth\", algorithm=SHA-256, "
        "nonce=\"n2\", stale=TRUE",
        "WWW-Authenticate: Digest realm=\"r\", nonce=\"n3\", algorithm=SHA-256-sess, qop=auth-int",
        "WWW-Authenticate: Digest realm=\"r\\\"q\", nonce=\"n4\", algorithm=UNKNOWN",
    });
    const auto all = DigestChallenges(answer);
    // One challenge each for n1 to n4. Basic is not counted, while the unknown algorithm is still
    // listed; leaving it out is the task of ChooseDigest.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].Nonce, "n1");
    EXPECT_TRUE(all[0].QopAuth);
    EXPECT_EQ(all[0].Opaque, "o");
    // The challenge says TRUE in capitals, so the value is compared without regard to case.
    EXPECT_TRUE(all[1].Stale);
    // The escaped quote inside the realm comes out unescaped, since the realm enters the hash in
    // its plain form.
    EXPECT_EQ(all[3].Realm, "r\"q");
    // Basic is found by its own lookup, with the scheme name in another case than the header has
    // it.
    EXPECT_TRUE(OffersScheme(answer, "basic"));
    TDigestChallenge chosen;
    ASSERT_TRUE(ChooseDigest(all, chosen));
    // SHA-256 over MD5; the auth-int-only and unknown ones cannot be answered.
    EXPECT_EQ(chosen.Nonce, "n2");
    EXPECT_EQ(chosen.Algorithm, "SHA-256");
    // With no Digest challenge in the list there is nothing to choose, and the result is false.
    EXPECT_FALSE(
        ChooseDigest(DigestChallenges(Lines({"WWW-Authenticate: Basic realm=\"x\""})), chosen));
}

TEST(DigestChallenges, ControlBytesInTheUserNameAreRefused) {
    TDigestChallenge ch;
    ch.Realm = "r";
    ch.Nonce = "n";
    // A line break in the name would end the Authorization line and turn the rest into a header of
    // its own, so the call must throw ERequestError before any value is built.
    EXPECT_NE(ErrorOf<ERequestError>(
                  [&] { DigestAuthorization(ch, "a\r\nX-Injected: 1", "p", "GET", "/", "c", 1); }),
              "");
    // Quotes and backslashes are escaped inside the quoted value.
    EXPECT_NE(DigestAuthorization(ch, "a\"b\\c", "p", "GET", "/", "c", 1)
                  .find("username=\"a\\\"b\\\\c\""),
              std::string::npos);
}

// Extra is appended directly after the last parameter and so has to bring its own comma, as in ",
// stale=true". The realm "dav" and the opaque value "op" are what ExpectValidDigest counts on.
std::string Challenge(const std::string& Nonce, const std::string& Extra = "") {
    return Http("401 Unauthorized", "denied",
                "WWW-Authenticate: Digest realm=\"dav\", nonce=\"" + Nonce +
                    "\", qop=\"auth\", algorithm=MD5, opaque=\"op\"" + Extra + "\r\n");
}

// The Authorization value of a recorded request, "" when none.
std::string AuthorizationOf(const std::string& Request) {
    // The leading line break ties the match to the start of a header line. The searched text is 17
    // characters long (2 + 13 + 2), hence the offset to the value below.
    const std::size_t at = Request.find("\r\nAuthorization: ");
    if (at == std::string::npos)
        return "";
    const std::size_t start = at + 17;
    return Request.substr(start, Request.find("\r\n", start) - start);
}

// Whether a recorded Digest value is right for the password, recomputed with
// its own cnonce and count.
void ExpectValidDigest(const std::string& Value, const std::string& Nonce, const char* Nc,
                       const std::string& Method = "GET", const std::string& Uri = "/f") {
    // A failed ASSERT leaves this helper only, not the test that called it; it keeps Params from
    // parsing a Basic or empty value.
    ASSERT_EQ(Value.rfind("Digest ", 0), 0u) << Value;
    auto p = Params(Value);
    EXPECT_EQ(p["nonce"], Nonce);
    EXPECT_EQ(p["nc"], Nc);
    EXPECT_EQ(p["uri"], Uri);
    EXPECT_EQ(p["opaque"], "op");
    // The cnonce is chosen by the client and cannot be predicted, so its length is checked here
    // and its value is fed into the recomputed hash below.
    EXPECT_EQ(p["cnonce"].size(), 32u);
    // Joins the user name and password set in SetUp with the realm of Challenge. Changing one of
    // the three means changing this line too.
    const std::string ha1 = DigestHex("MD5", "alice:dav:secret");
    const std::string ha2 = DigestHex("MD5", Method + ":" + Uri);
    EXPECT_EQ(p["response"],
              DigestHex("MD5", ha1 + ":" + Nonce + ":" + Nc + ":" + p["cnonce"] + ":auth:" + ha2));
}

// Gives each test a client with credentials already set; a test that needs others overrides them
// before its first request.
class DigestExchangeTest : public ExchangeTest {
protected:
    void SetUp() override {
        Dav.SetUser("alice");
        Dav.SetPassword("secret");
    }
};

TEST_F(DigestExchangeTest, AChallengeIsAnsweredOnceAndLaterRequestsCountTheNonce) {
    // Four answers serve three calls of Run: the first call uses up the challenge and the answer
    // to its retry, the others one each.
    Serve({Answer(Challenge("n1")), Answer(OkAnswer), Answer(OkAnswer), Answer(OkAnswer)});
    Run();
    EXPECT_EQ(Dav.FStatusCode, 200);
    Run(dmDELETE, "/dav/x");
    Run();
    ASSERT_TRUE(Server->WaitForRequests(4));
    const auto r = Server->Requests();
    // The first request went out with Basic, as before any challenge.
    EXPECT_EQ(AuthorizationOf(r[0]), "Basic YWxpY2U6c2VjcmV0");
    ExpectValidDigest(AuthorizationOf(r[1]), "n1", "00000001");
    // No Basic any more, and no 401 first: the nonce is counted on.
    ExpectValidDigest(AuthorizationOf(r[2]), "n1", "00000002", "DELETE", "/dav/x");
    ExpectValidDigest(AuthorizationOf(r[3]), "n1", "00000003");
    // Each request draws a new cnonce, even while the server's nonce stays the same.
    EXPECT_NE(Params(AuthorizationOf(r[2]))["cnonce"], Params(AuthorizationOf(r[3]))["cnonce"]);
    // The Authorization line stands after the Host line, where Basic stood.
    EXPECT_EQ(Dav.FRequestHeaders[7].rfind("Authorization: Digest ", 0), 0u);
    // The last exchange needed no retry, so no earlier hop is recorded, although the first of the
    // three had one.
    EXPECT_EQ(Dav.FEarlierHops.size(), 0u);
    // Preparing a request must not put the Basic value back into the headers once Digest is in use
    // for this server.
    Dav.PrepareRequest(dmGET, "/f");
    for (const auto& line : Dav.FRequestHeaders)
        EXPECT_EQ(line.find("Basic"), std::string::npos);
}

TEST_F(DigestExchangeTest, AStaleNonceIsRetriedOnceWithTheNewOne) {
    // The first Run takes two answers. The second sends n1 with count 2, is told that n1 is stale,
    // and repeats the request with n2.
    Serve({Answer(Challenge("n1")), Answer(OkAnswer), Answer(Challenge("n2", ", stale=true")),
           Answer(OkAnswer)});
    Run();
    Run();
    EXPECT_EQ(Dav.FStatusCode, 200);
    ASSERT_TRUE(Server->WaitForRequests(4));
    const auto r = Server->Requests();
    ExpectValidDigest(AuthorizationOf(r[2]), "n1", "00000002");
    // The count belongs to the nonce, so it starts at 1 again with n2.
    ExpectValidDigest(AuthorizationOf(r[3]), "n2", "00000001");
    ASSERT_EQ(Dav.FEarlierHops.size(), 1u);
    // The refused attempt is kept as an earlier hop with its own status line, while the client's
    // status shows the final 200.
    EXPECT_EQ(Dav.FEarlierHops[0].Response[0], "HTTP/1.1 401 Unauthorized");
}

TEST_F(DigestExchangeTest, AWrongPasswordEndsWithThe401AfterTwoRequests) {
    // No challenge here is marked stale. A new nonce alone, such as n2 after a refused answer to
    // n1, must not lead to another try, or a wrong password would loop.
    Serve({Answer(Challenge("n1")), Answer(Challenge("n2")), Answer(Challenge("n3")),
           Answer(Challenge("n4"))});
    Dav.SetPassword("wrong");
    Run();
    EXPECT_EQ(Dav.FStatusCode, 401);
    // The body of the last 401 reaches the caller like that of an ordinary answer.
    EXPECT_EQ(Dav.FResponseBody.DataString(), "denied");
    ASSERT_TRUE(Server->WaitForRequests(2));
    EXPECT_EQ(Server->Requests().size(), 2u);
    // With the nonce known, again at most two requests.
    Run();
    EXPECT_EQ(Dav.FStatusCode, 401);
    ASSERT_TRUE(Server->WaitForRequests(4));
    // The second Run takes the two remaining challenges: one request with the nonce already known,
    // one retry with the new one.
    EXPECT_EQ(Server->Requests().size(), 4u);
}

TEST_F(DigestExchangeTest, NoUserNameNoRetryAndBasicOnlyServersAreNotAskedTwice) {
    // The final OkAnswer is not meant to be used. If the client repeated the request after the
    // Basic-only refusal, it would get a 200 and the status check would fail.
    Serve({Answer(Challenge("n1")),
           Answer("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"b\"\r\n"
                  "Content-Length: 0\r\n\r\n"),
           Answer(OkAnswer)});
    // Without a user name there is nothing to answer the challenge with, so the 401 is the result,
    // and the request carries no Authorization line.
    Dav.SetUser("");
    Run();
    EXPECT_EQ(Dav.FStatusCode, 401);
    Dav.SetUser("alice");
    Run();
    EXPECT_EQ(Dav.FStatusCode, 401);
    ASSERT_TRUE(Server->WaitForRequests(2));
    EXPECT_EQ(Server->Requests().size(), 2u);
    EXPECT_EQ(AuthorizationOf(Server->Requests()[0]), "");
}

TEST_F(DigestExchangeTest, ALargeBodyWaitsUntilTheSchemeIsKnown) {
    const std::string big(100 * 1024, 'b');
    // Prepares the request and writes the body anew on each call, so every put is a complete
    // upload of its own.
    auto put = [&] {
        Dav.PrepareRequest(dmPUT, "/dav/big.bin");
        Dav.FRequestBody.Write(big);
        Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
    };
    auto lineOf = [](const std::string& R) { return R.substr(0, R.find("\r\n")); };
    const std::string created = "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n";
    // Digest: the bodiless OPTIONS meets the challenge, the PUT answers it.
    Serve({Answer(Challenge("n1")), Answer(created), Answer(created)});
    put();
    EXPECT_EQ(Dav.FStatusCode, 201);
    ASSERT_TRUE(Server->WaitForRequests(2));
    auto r = Server->Requests();
    EXPECT_EQ(lineOf(r[0]), "OPTIONS /dav/big.bin HTTP/1.1");
    // The probe ends with its headers and a length of 0, which shows that no part of the large
    // body went out with it.
    EXPECT_TRUE(r[0].ends_with("Content-Length: 0\r\n\r\n"));
    EXPECT_EQ(lineOf(r[1]), "PUT /dav/big.bin HTTP/1.1");
    ExpectValidDigest(AuthorizationOf(r[1]), "n1", "00000001", "PUT", "/dav/big.bin");
    EXPECT_TRUE(r[1].ends_with(big));
    // The challenged OPTIONS is recorded as an earlier hop of the PUT, in the same way as a
    // refused first attempt.
    ASSERT_EQ(Dav.FEarlierHops.size(), 1u);
    // Known now: the next large body goes at once.
    put();
    ASSERT_TRUE(Server->WaitForRequests(3));
    EXPECT_EQ(lineOf(Server->Requests()[2]), "PUT /dav/big.bin HTTP/1.1");

    // Basic accepted: one probe, then never again.
    Serve({Answer(OkAnswer), Answer(created), Answer(created)});
    Dav.SetHost("127.0.0.1"); // another origin (port) than the Digest server's
    put();
    put();
    ASSERT_TRUE(Server->WaitForRequests(3));
    r = Server->Requests();
    EXPECT_EQ(lineOf(r[0]), "OPTIONS /dav/big.bin HTTP/1.1");
    EXPECT_EQ(lineOf(r[1]), "PUT /dav/big.bin HTTP/1.1");
    EXPECT_EQ(lineOf(r[2]), "PUT /dav/big.bin HTTP/1.1");
    EXPECT_EQ(AuthorizationOf(r[2]), "Basic YWxpY2U6c2VjcmV0");

    // Basic refused: the body is never sent; the refusal is the answer.
    Serve({Answer("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"b\"\r\n"
                  "Content-Length: 0\r\n\r\n")});
    put();
    // The caller asked for a PUT but gets the 401 that the OPTIONS received, since no PUT was
    // sent.
    EXPECT_EQ(Dav.FStatusCode, 401);
    ASSERT_TRUE(Server->WaitForRequests(1));
    EXPECT_EQ(Server->Requests().size(), 1u);
    EXPECT_EQ(lineOf(Server->Requests()[0]), "OPTIONS /dav/big.bin HTTP/1.1");
    // Small bodies never wait.
    Serve({Answer(created)});
    Dav.PrepareRequest(dmPUT, "/dav/small.txt");
    Dav.FRequestBody.Write(std::string_view("small"));
    Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
    ASSERT_TRUE(Server->WaitForRequests(1));
    // The very first request is the PUT itself, so a small body goes out without a probe.
    EXPECT_EQ(lineOf(Server->Requests()[0]), "PUT /dav/small.txt HTTP/1.1");
}

} // namespace
} // namespace zyn::test
