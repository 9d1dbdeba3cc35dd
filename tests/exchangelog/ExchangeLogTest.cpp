// What the exchange log records of each kind of exchange: the bytes each
// way, the heads with credentials masked, the first body bytes, the
// connection, the times in order, the outcome; and its bounds.
#include "webdav/ExchangeLog.h"
#include "tests/support/TestCertificates.h"
#include "tests/webdav/exchange/ExchangeFixture.h"

#include <atomic>
#include <thread>

namespace zyn::test {
namespace {

using namespace std::chrono_literals;

// Sends requests through the client to a scripted server on the loopback address and compares what
// the exchange log recorded with what went over the wire. The fixture attaches its log to the
// client; a test then scripts the answers with Serve, sends with Run, TryRun or Execute, and reads
// the newest record through Last. Ports and times cannot be known beforehand, so for them only
// order, sign and equality between records are checked. Log settings such as KeepCredentials,
// BodyBytes and MaxRecords are changed before the exchanges they are meant to affect.
const std::string Multi = "HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml\r\n"
                          "Content-Length: 12\r\n\r\n<multistatus";

class ExchangeLogTest : public ExchangeTest {
protected:
    ExchangeLogTest() { Dav.SetExchangeLog(&Log); }
    // Log belongs to this class and is destroyed before the base class with its client, so the
    // client has to let go of it here.
    ~ExchangeLogTest() override { Dav.SetExchangeLog(nullptr); }
    TExchangeRecord Last() const {
        const auto all = Log.Records();
        // With nothing recorded this gives a blank record, so the checks that follow fail on its
        // values instead of calling back() on an empty vector.
        return all.empty() ? TExchangeRecord{} : all.back();
    }
    TExchangeLog Log;
};

TEST_F(ExchangeLogTest, RecordsAPlainExchangeAndAKeptConnection) {
    Serve({Answer(Multi), Answer(OkAnswer)});
    Dav.SetUser("alice");
    Dav.SetPassword("secret");
    Dav.PrepareRequest(dmPROPFIND, "/dav/");
    Dav.FRequestHeaders.Add("Depth: 1");
    Dav.FRequestBody.Write("<propfind/>", 11);
    Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
    // Ends the test here if it fails, since every check below reads that one record.
    ASSERT_EQ(Log.Count(), 1U);
    const TExchangeRecord r = Last();
    EXPECT_EQ(r.Method, "PROPFIND");
    EXPECT_EQ(r.Target, "/dav/");
    EXPECT_EQ(r.Url(), "http://127.0.0.1:" + std::to_string(Server->Port()) + "/dav/");
    EXPECT_EQ(r.User, "alice");
    // KeepCredentials was not set, so the password stays out of the record and the header keeps
    // only its scheme.
    EXPECT_EQ(r.Password, "");
    EXPECT_EQ(r.RequestHeader("Authorization"), "Basic ********");
    // Header lookup ignores case: "depth" finds the line "Depth: 1".
    EXPECT_EQ(r.RequestHeader("depth"), "1");
    EXPECT_EQ(r.RequestHead.back(), "Content-Length: 11");
    EXPECT_EQ(r.RequestBodySize, 11);
    EXPECT_EQ(r.RequestBodyStart, "<propfind/>");
    EXPECT_EQ(r.StatusCode, 207);
    EXPECT_EQ(r.StatusText(), "Multi-Status");
    EXPECT_EQ(r.ResponseHeader("Content-Type"), "text/xml");
    // "<multistatus" is 12 bytes long, as the Content-Length in Multi says. BytesReceived below
    // counts the head as well, so it equals the size of the whole answer.
    EXPECT_EQ(r.ResponseBodySize, 12);
    EXPECT_EQ(r.ResponseBodyStart, "<multistatus");
    EXPECT_EQ(r.Outcome, roAnswered);
    // The figures are those of the wire: the request as the server got it.
    ASSERT_TRUE(Server->WaitForRequests(1));
    EXPECT_EQ(r.BytesSent, static_cast<std::int64_t>(Server->Requests()[0].size()));
    EXPECT_EQ(r.BytesReceived, static_cast<std::int64_t>(Multi.size()));
    EXPECT_TRUE(r.NewConnection);
    EXPECT_TRUE(r.ConnectedDuring);
    EXPECT_GE(r.ConnectMs, 0);
    EXPECT_NE(r.LocalPort, 0);
    // The times are all measured from the same start, so they can only grow: connected, request
    // sent, first byte of the answer, end.
    EXPECT_LE(r.ConnectMs, r.SentMs);
    EXPECT_LE(r.SentMs, r.FirstByteMs);
    EXPECT_LE(r.FirstByteMs, r.TotalMs);
    EXPECT_EQ(r.TlsVersion, "");
    EXPECT_EQ(r.Hop, 0);
    // Chain holds the serial of the first request in a series, and a request that starts one
    // points at itself.
    EXPECT_EQ(r.Chain, r.Serial);

    Run(dmGET, "/f");
    const TExchangeRecord kept = Last();
    EXPECT_FALSE(kept.NewConnection);
    // -1 stands for a step that did not take place; 0 would mean a connect that took no measurable
    // time. The equal local port below shows that the same socket was used again.
    EXPECT_EQ(kept.ConnectMs, -1);
    EXPECT_EQ(kept.LocalPort, r.LocalPort);
    EXPECT_GT(kept.Serial, r.Serial);
    EXPECT_EQ(kept.Chain, kept.Serial); // a first request of its own
}

TEST_F(ExchangeLogTest, KeepsCredentialsOnlyWhenTold) {
    Serve({Answer(OkAnswer)});
    // Set before the request, as the record is to hold the header and the password just as they
    // were used.
    Log.KeepCredentials = true;
    Dav.SetUser("alice");
    Dav.SetPassword("secret");
    Run();
    EXPECT_EQ(Last().RequestHeader("Authorization"), "Basic YWxpY2U6c2VjcmV0");
    EXPECT_EQ(Last().Password, "secret");
}

TEST(MaskedCredentials, KeepsTheSchemeOfBothHeadersAndNothingElse) {
    // A scheme is kept only if something follows it. "Authorization: token" has a single word,
    // which could be the secret itself, so all of it is masked. The header name has to match as a
    // whole, in any case, which leaves X-Authorization alone.
    const struct {
        const char* Line;
        const char* Masked;
    } cases[] = {
        {"Authorization: Basic YWxpY2U6c2VjcmV0", "Authorization: Basic ********"},
        {"proxy-authorization: Digest username=\"a\", response=\"x\"",
         "proxy-authorization: Digest ********"},
        {"Authorization: token", "Authorization: ********"},
        {"X-Authorization: Basic abc", "X-Authorization: Basic abc"},
        {"Depth: 1", "Depth: 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskedCredentials(c.Line), c.Masked) << c.Line;
        // The two functions have to agree: a line counts as masked exactly when masking changed it
        // in this table.
        EXPECT_EQ(IsMaskedCredentials(MaskedCredentials(c.Line)), std::string(c.Line) != c.Masked)
            << c.Line;
    }
}

TEST_F(ExchangeLogTest, RecordsTheTlsSideOfTheConnection) {
    const TTestCertificate& cert = TestCertificates().Valid;
    // The server is made by hand because it needs a certificate, so host, port and TLS are set on
    // the client here too.
    Server = std::make_unique<TScriptedServer>(std::vector<TScriptedAnswer>{Answer(OkAnswer)},
                                               TScriptedTls{cert.CertFile, cert.KeyFile});
    Dav.SetHost("127.0.0.1");
    Dav.SetPort(Server->Port());
    Dav.SetSecure(true);
    // The client has to know the test authority, or it could not verify the server's certificate.
    Dav.SetCaFile(TestCertificates().CaFile);
    Dav.Client().ReadTimeoutMs = 5000;
    Dav.Connect(); // as the window does, before the exchange
    Run();
    const TExchangeRecord r = Last();
    EXPECT_TRUE(r.Secure);
    EXPECT_EQ(r.Url().rfind("https://127.0.0.1:", 0), 0U);
    // rfind with position 0 looks only at the start, so this accepts any TLS 1.x version.
    EXPECT_EQ(r.TlsVersion.rfind("TLSv1.", 0), 0U) << r.TlsVersion;
    EXPECT_FALSE(r.TlsCipher.empty());
    EXPECT_EQ(r.PeerFingerprint, cert.Fingerprint);
    // The connection is new to the log although it was opened before the exchange: this is the
    // first request on it. ConnectedDuring tells the two cases apart.
    EXPECT_TRUE(r.NewConnection);
    EXPECT_FALSE(r.ConnectedDuring); // opened by the Connect before it
    EXPECT_GE(r.ConnectMs, 0);
}

TEST_F(ExchangeLogTest, RecordsEachHopOfARedirectAndADigestRetryLinked) {
    // The first Run uses up three answers: the redirect, the Digest challenge and the final 200.
    // The second Run gets the fourth.
    Serve({Answer("HTTP/1.1 301 Moved\r\nLocation: /g\r\nContent-Length: 0\r\n\r\n"),
           Answer("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"dav\", "
                  "nonce=\"n1\", qop=\"auth\"\r\nContent-Length: 0\r\n\r\n"),
           Answer(OkAnswer), Answer(OkAnswer)});
    Dav.SetFollowRedirects(true);
    Dav.SetUser("alice");
    Dav.SetPassword("secret");
    Run();
    Run();
    const auto all = Log.Records();
    ASSERT_EQ(all.size(), 4U);
    EXPECT_EQ(all[0].StatusCode, 301);
    EXPECT_EQ(all[0].Hop, 0);
    EXPECT_EQ(all[1].Target, "/g");
    EXPECT_EQ(all[1].StatusCode, 401);
    EXPECT_EQ(all[1].Hop, 1);
    EXPECT_EQ(all[2].StatusCode, 200);
    EXPECT_EQ(all[2].Hop, 2);
    EXPECT_EQ(all[2].RequestHeader("Authorization"), "Digest ********");
    EXPECT_EQ(all[2].ResponseBodyStart, "ok");
    // Both follow-up requests carry the serial of the request that started the series, which is
    // how the records are linked.
    for (int i : {1, 2})
        EXPECT_EQ(all[i].Chain, all[0].Serial);
    // Each hop's figures are its own: the bytes of its own request.
    ASSERT_TRUE(Server->WaitForRequests(4));
    for (int i : {0, 1, 2})
        EXPECT_EQ(all[i].BytesSent, static_cast<std::int64_t>(Server->Requests()[i].size()));
    EXPECT_TRUE(all[0].NewConnection);
    EXPECT_FALSE(all[1].NewConnection);
    // The next exchange starts a chain of its own.
    EXPECT_EQ(all[3].Hop, 0);
    EXPECT_EQ(all[3].Chain, all[3].Serial);
}

TEST_F(ExchangeLogTest, RecordsFailuresAndCancels) {
    // The server reads the request and closes without a word.
    Serve({});
    // TryRun returns the error text, so an empty string would mean that the request went through.
    EXPECT_NE(TryRun(), "");
    TExchangeRecord r = Last();
    EXPECT_EQ(r.Outcome, roFailed);
    EXPECT_FALSE(r.Error.empty());
    EXPECT_TRUE(r.ResponseHead.empty());
    EXPECT_EQ(r.StatusCode, 0);
    // The request did leave the client before the connection closed, unlike the refused connect
    // below, where nothing was sent.
    EXPECT_GT(r.BytesSent, 0);

    // Nothing listens: the connect inside the exchange fails.
    Dav.Disconnect();
    Dav.SetPort(ClosedPort());
    const std::string refused = TryRun();
    EXPECT_NE(refused, "");
    r = Last();
    EXPECT_EQ(r.Outcome, roFailed);
    // The record holds the same text as the caller gets, so the log and the error shown cannot
    // differ.
    EXPECT_EQ(r.Error, refused);
    EXPECT_EQ(r.BytesSent, 0);

    Serve({Silence()});
    // Cancel has to come from another thread, as TryRun blocks in this one. Waiting for the
    // request first, then 50 ms more, lets the client finish sending and start waiting for the
    // answer. That is why SentMs is set below and FirstByteMs is still -1.
    std::thread canceller([this] {
        Server->WaitForRequests(1);
        std::this_thread::sleep_for(50ms);
        Dav.Cancel();
    });
    EXPECT_EQ(TryRun(), "Cancelled");
    // A std::thread that is still joinable when destroyed ends the program, so the join comes
    // before anything that could leave the test.
    canceller.join();
    r = Last();
    EXPECT_EQ(r.Outcome, roCancelled);
    EXPECT_EQ(r.Error, "Cancelled");
    EXPECT_GE(r.SentMs, 0);
    EXPECT_EQ(r.FirstByteMs, -1);
}

TEST_F(ExchangeLogTest, KeepsTheFirstBytesOfADownloadFromItsFile) {
    const std::string body(100000, 'd');
    Serve({Answer("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + body)});
    // Limits only what the record keeps of a body: 10 of the 100000 bytes. The file still has to
    // receive them all.
    Log.BodyBytes = 10;
    TempDir dir;
    Dav.SetPath("/");
    Dav.AddResource("/f")->FPath = "/f";
    // Download is given just the local file, so the resource to fetch comes from the selection
    // made here.
    Dav.SetItemIndex(0);
    ASSERT_TRUE(Dav.Download(dir.File("f")));
    const TExchangeRecord r = Last();
    EXPECT_TRUE(r.ResponseBodyInFile);
    EXPECT_EQ(r.ResponseBodySize, 100000);
    EXPECT_EQ(r.ResponseBodyStart, "dddddddddd");
    EXPECT_EQ(ReadFile(dir.File("f")), body);
}

TEST_F(ExchangeLogTest, DropsTheOldestPastEitherBound) {
    // Seven requests are sent in this test, so eight answers leave one to spare.
    Serve(std::vector<TScriptedAnswer>(8, Answer(OkAnswer)));
    Log.MaxRecords = 3;
    for (int i = 0; i < 5; ++i)
        Run();
    auto all = Log.Records();
    ASSERT_EQ(all.size(), 3U);
    // Five runs get the serials 1 to 5, and a bound of three leaves 3, 4 and 5.
    EXPECT_EQ(all.front().Serial, 3U);
    EXPECT_EQ(all.back().Serial, 5U);
    // Since leaves out the serial it is given: after 4 only 5 remains.
    EXPECT_EQ(Log.Since(4).size(), 1U);

    // A byte bound below one record keeps the newest alone.
    Log.MaxRecords = 100;
    Log.MaxBytes = 1;
    Run();
    all = Log.Records();
    ASSERT_EQ(all.size(), 1U);
    EXPECT_EQ(all.front().Serial, 6U);
    TExchangeRecord found;
    // Serial 5 was dropped by the byte bound, and Find says so by returning false.
    EXPECT_FALSE(Log.Find(5, found));
    EXPECT_TRUE(Log.Find(6, found));

    // Bodies are cut to BodyBytes; their sizes stay whole.
    Log.BodyBytes = 1;
    Dav.PrepareRequest(dmPUT, "/f");
    Dav.FRequestBody.Write("abc", 3);
    Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
    EXPECT_EQ(Log.Records().back().RequestBodyStart, "a");
    EXPECT_EQ(Log.Records().back().RequestBodySize, 3);
    // The answer's body is "ok": one byte is kept, while the size below still says 2.
    EXPECT_EQ(Log.Records().back().ResponseBodyStart, "o");
    EXPECT_EQ(Log.Records().back().ResponseBodySize, 2);
}

} // namespace
} // namespace zyn::test
