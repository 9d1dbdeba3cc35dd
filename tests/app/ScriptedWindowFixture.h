#pragma once
// The window against a scripted server on 127.0.0.1: the server answers a
// script of canned answers (built from the shared vocabulary) and records
// each request, the window's fields
// point at its /dav/, and the dialogs answer from the seam's queues.
#include "WindowFixture.h"

#include "tests/support/CannedAnswers.h"
#include "tests/support/ScriptedServer.h"

#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace zyn::test {

// The request line of a recorded request ("PROPFIND /dav/ HTTP/1.1").
inline std::string FirstLine(const std::string& Request) {
    return Request.substr(0, Request.find("\r\n"));
}

class TScriptedWindowTest : public ::testing::Test {
protected:
    // Starts the server with Script, shows the window and fills its fields
    // with the server's place and /dav/ (and the credentials, if any);
    // nothing is sent before "Get list".
    void Start(std::vector<TScriptedAnswer> Script, const QString& User = {},
               const QString& Password = {}) {
        Server = std::make_unique<TScriptedServer>(std::move(Script));
        W = ShowWindow(Dialogs);
        SetFields(*W, "127.0.0.1", Server->Port(), "/dav/", User, Password);
    }
    // "Get list", which must show no error and leave Rows rows.
    void GetList(int Rows) {
        Click(W->btnGo);
        ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors.back().Text.toStdString();
        ASSERT_EQ(RowCount(*W), Rows);
    }
    // The request line of every request the server received, in order.
    std::vector<std::string> RequestLines() const {
        std::vector<std::string> lines;
        for (const std::string& r : Server->Requests())
            lines.push_back(FirstLine(r));
        return lines;
    }
    // The window first, so that it closes its connection to a live server.
    void TearDown() override {
        W.reset();
        Server.reset();
    }

    TFakeDialogs Dialogs;
    std::unique_ptr<TScriptedServer> Server;
    std::unique_ptr<TfrmMain> W;
};

} // namespace zyn::test
