#pragma once
// The client the hostile-server cases drive: pointed at a loopback server
// with a read time-out, one GET of /f, and the follow-up exchange (it gets
// OkAnswer) that shows the client goes on after a hostile answer.
#include "RobustFixture.h"

#include "platform/Streams.h"
#include "platform/TcpClient.h"
#include "tests/support/CannedAnswers.h"
#include "webdav/ZynResManager.h"

#include <gtest/gtest.h>

#include <string>

namespace zyn::test {

class THostileClient : public ::testing::Test {
protected:
    // A fresh connection to 127.0.0.1 at Port for the next exchange.
    void Connect(int Port, int ReadTimeoutMs = 5000) {
        Dav.Disconnect();
        Dav.SetHost("127.0.0.1");
        Dav.SetPort(Port);
        Dav.Client().ReadTimeoutMs = ReadTimeoutMs;
        FWhere = "127.0.0.1:" + std::to_string(Port);
    }
    // A GET of /f into Body; the error's message, "" when none.
    std::string Get(TStream& Body) {
        return ErrorOf([&] {
            Dav.PrepareRequest(dmGET, "/f");
            Dav.Execute(Dav.FRequestBody, Body);
        });
    }
    std::string Get() { return Get(Dav.FResponseBody); }
    void ExpectFollowUpWorks() {
        EXPECT_EQ(Get(), "");
        EXPECT_EQ(Dav.FStatusCode, 200);
        EXPECT_EQ(Dav.FResponseBody.DataString(), "ok");
    }

    TZynWebDav Dav;
    // The server's place as the client's messages name it.
    std::string FWhere;
};

} // namespace zyn::test
