// Saved answers over TLS, cut at a spread of byte offsets and ended with
// close_notify, with a bare TCP close (no close_notify) or a reset. A body
// framed by a length or by chunks must arrive whole or end in the closed
// error; a body delimited by the close counts as whole only when the server
// said close_notify, since a bare close may be a cut. After every case the
// next exchange works.
#include "RobustFixture.h"

#include "platform/TcpClient.h"
#include "tests/support/CannedAnswers.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestCertificates.h"
#include "webdav/ZynResManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace zyn::test {
namespace {

// Cut points: every this many bytes, and around the end of the head.
constexpr std::size_t Step = 97;
constexpr int CasesPerServer = 150;

struct TTlsSweepAnswer {
    const char* Name;
    std::string Bytes;
    bool CloseDelimited;
};

std::vector<TTlsSweepAnswer> Answers() {
    const std::string get = SavedAnswer("apache/get.http");
    const std::size_t headEnd = get.find("\r\n\r\n") + 4;
    // The GET answer without its Content-Length: its body ends at the close.
    std::string head = get.substr(0, headEnd), unframed;
    for (std::size_t at = 0; at < head.size();) {
        std::size_t end = head.find("\r\n", at) + 2;
        const std::string line = head.substr(at, end - at);
        if (line.rfind("Content-Length:", 0) != 0)
            unframed += line;
        at = end;
    }
    unframed += get.substr(headEnd);
    return {
        {"chunked listing", SavedAnswer("apache/chunked-listing.http"), false},
        {"Content-Length GET", get, false},
        {"close-delimited GET", unframed, true},
    };
}

std::vector<std::size_t> CutPoints(const std::string& Bytes) {
    std::set<std::size_t> cuts;
    for (std::size_t c = 0; c < Bytes.size(); c += Step)
        cuts.insert(c);
    const std::size_t headEnd = Bytes.find("\r\n\r\n") + 4;
    for (std::size_t c = headEnd - 3; c <= headEnd + 2 && c <= Bytes.size(); ++c)
        cuts.insert(c);
    for (std::size_t c = Bytes.size() > 2 ? Bytes.size() - 2 : 0; c <= Bytes.size(); ++c)
        cuts.insert(c);
    return {cuts.begin(), cuts.end()};
}

class TlsTruncation : public ::testing::TestWithParam<TAnswerEnd> {
protected:
    void NewServer() {
        Dav.Disconnect();
        const TTestCertificate& cert = TestCertificates().Valid;
        FServer = std::make_unique<TScriptedServer>(std::vector<TScriptedAnswer>{},
                                                    TScriptedTls{cert.CertFile, cert.KeyFile});
        Dav.SetHost("127.0.0.1");
        Dav.SetPort(FServer->Port());
        Dav.SetSecure(true);
        Dav.SetCaFile(TestCertificates().CaFile);
        Dav.Client().ReadTimeoutMs = 5000;
        FServed = 0;
    }

    TZynWebDav Dav;
    std::unique_ptr<TScriptedServer> FServer;
    int FServed = 0;
};

TEST_P(TlsTruncation, EveryCutEndsInTheWholeResultOrAClearErrorAndTheClientGoesOn) {
    const TAnswerEnd end = GetParam();
    for (const TTlsSweepAnswer& a : Answers()) {
        const std::size_t headEnd = a.Bytes.find("\r\n\r\n") + 4;
        const std::string body = a.Bytes.substr(headEnd);
        for (std::size_t cut : CutPoints(a.Bytes)) {
            SCOPED_TRACE(std::string(a.Name) + " cut after " + std::to_string(cut) + " of " +
                         std::to_string(a.Bytes.size()));
            if (FServer == nullptr || FServed == CasesPerServer)
                NewServer();
            ++FServed;
            const bool whole = cut == a.Bytes.size();
            TScriptedAnswer answer = Answer(a.Bytes);
            answer.Cut(cut, end);
            FServer->Add(answer);
            FServer->Add(Answer(OkAnswer));

            std::string error;
            try {
                Dav.PrepareRequest(dmGET, "/dav/f");
                Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
            } catch (const EZynError& e) {
                error = e.what();
            }
            const std::string where = "(127.0.0.1:" + std::to_string(FServer->Port()) + ")";
            // A close-delimited body is complete once close_notify ends it.
            const bool mayPass = a.CloseDelimited ? end == enClose && cut >= headEnd : whole;
            if (error.empty()) {
                EXPECT_TRUE(mayPass) << "a cut answer was taken as complete";
                if (a.CloseDelimited) {
                    EXPECT_EQ(Dav.FResponseBody.DataString(), body.substr(0, cut - headEnd));
                }
            } else {
                EXPECT_TRUE(!mayPass || end == enReset) << error;
                EXPECT_TRUE(error == "Connection closed by the server " + where ||
                            error == "Connection reset by the server " + where ||
                            error == "Connection closed without TLS close_notify: the answer "
                                     "may be cut short " +
                                         where)
                    << error;
                EXPECT_FALSE(Dav.Client().Connected());
            }
            // The server's end of the connection must have reached the
            // client before it looks at its idle connection: a whole answer
            // that the server closes after is taken as complete, and only
            // the close tells the client to open a new connection.
            EXPECT_TRUE(FServer->WaitForIdle());
            Dav.PrepareRequest(dmGET, "/next");
            EXPECT_NO_THROW(Dav.Execute(Dav.FRequestBody, Dav.FResponseBody));
            EXPECT_EQ(Dav.FResponseBody.DataString(), "ok");
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, TlsTruncation, ::testing::Values(enClose, enDrop, enReset),
                         [](const auto& Info) {
                             return Info.param == enClose  ? std::string("CloseNotify")
                                    : Info.param == enDrop ? std::string("BareClose")
                                                           : std::string("Reset");
                         });

} // namespace
} // namespace zyn::test
