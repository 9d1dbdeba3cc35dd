#pragma once
// A client wired to a scripted loopback server, and the exact request heads
// the client must send.
#include "platform/Errors.h"
#include "platform/TcpClient.h"
#include "tests/support/CannedAnswers.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestKit.h"
#include "webdav/ZynResManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zyn::test {

inline std::string Repeat(std::string_view S, int N) {
    std::string out;
    for (int i = 0; i < N; ++i)
        out += S;
    return out;
}

class ExchangeTest : public ::testing::Test {
protected:
    // The head the client sends for RequestLine to the server on 127.0.0.1
    // with the given lines after the Host line (credentials, own lines,
    // Depth, Content-Type, Content-Length), each without its CR LF.
    std::string RequestHead(std::string_view RequestLine,
                            const std::vector<std::string>& After) const {
        std::string head =
            std::string(RequestLine) + "\r\n" + FixedLines + LoopbackHostLine(Server->Port());
        for (const auto& l : After)
            head += l + "\r\n";
        return head + "\r\n";
    }
    // The head of GET /f with no body, as the exchange cases send it.
    std::string GetHead() const { return RequestHead("GET /f HTTP/1.1", {"Content-Length: 0"}); }

    void Serve(std::vector<TScriptedAnswer> Script) {
        Dav.Disconnect(); // from an earlier server of the same test
        Server = std::make_unique<TScriptedServer>(std::move(Script));
        Dav.SetHost("127.0.0.1");
        Dav.SetPort(Server->Port());
        Dav.Client().ReadTimeoutMs = 5000;
    }
    // One exchange with the client's own buffers.
    void Run(TDAVMethod Method = dmGET, const std::string& URI = "/f") {
        Dav.PrepareRequest(Method, URI);
        Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
    }
    std::string TryRun(TDAVMethod Method = dmGET, const std::string& URI = "/f") {
        return ErrorOf([&] { Run(Method, URI); });
    }
    // Runs the follow-up exchange and checks that it got OkAnswer.
    void ExpectFollowUpWorks() {
        EXPECT_EQ(TryRun(), "");
        EXPECT_EQ(Dav.FStatusCode, 200);
        EXPECT_EQ(Dav.FResponseBody.DataString(), "ok");
    }
    // Every request the server received was the GET /f head, N of them.
    void ExpectGetRequests(std::size_t N) {
        EXPECT_EQ(Server->Requests(), std::vector<std::string>(N, GetHead()));
    }
    std::string Where() const { return "127.0.0.1:" + std::to_string(Server->Port()); }

    TZynWebDav Dav;
    std::unique_ptr<TScriptedServer> Server;
};

} // namespace zyn::test
