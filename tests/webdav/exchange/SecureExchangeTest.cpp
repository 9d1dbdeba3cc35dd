// The same exchanges over plain HTTP and over TLS: the server receives the
// same bytes (the head, a body from memory and one from a file), and the
// client reads the same answers (by length, in chunks, up to the close).
#include "ExchangeFixture.h"

#include "tests/support/TestCertificates.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zyn::test {
namespace {

// Runs the same three exchanges, a listing, an upload and a download, against a plain server and a
// TLS server and checks that the results agree. RunAll plays the sequence once and returns the
// recorded requests and the bodies read; the test calls it twice and compares the two. The script
// answers in order, so Refresh, Upload and Download must keep their order. The Host line is made
// equal before comparing, because the port it names differs between the runs.
struct TRun {
    std::vector<std::string> Requests;
    std::vector<std::string> Bodies;
};

TRun RunAll(bool Secure, const std::string& UploadFile, const std::string& DownloadFile) {
    const TTestCertificate& cert = TestCertificates().Valid;
    const std::string listing = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">"
                                "<D:response><D:href>/dav/f.bin</D:href><D:propstat><D:prop>"
                                "<D:resourcetype/></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
                                "</D:propstat></D:response></D:multistatus>";
    std::vector<TScriptedAnswer> script = {
        Answer("HTTP/1.1 207 Multi-Status\r\nTransfer-Encoding: chunked\r\n\r\n" +
               [&] {
                   // A chunk's size is written in hex without a prefix, so 26 bytes would be "1a";
                   // the chunk of size 0 ends the body.
                   char size[16];
                   std::snprintf(size, sizeof size, "%zx", listing.size());
                   return std::string(size) + "\r\n" + listing + "\r\n0\r\n\r\n";
               }()),
        Answer("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n"),
        Answer("HTTP/1.1 200 OK\r\n\r\n" + std::string(100000, 'd')).Then(enClose),
    };
    std::unique_ptr<TScriptedServer> server =
        Secure
            ? std::make_unique<TScriptedServer>(script, TScriptedTls{cert.CertFile, cert.KeyFile})
            : std::make_unique<TScriptedServer>(script);
    TZynWebDav dav;
    dav.SetHost("127.0.0.1");
    dav.SetPort(server->Port());
    dav.SetPath("/dav/");
    dav.SetSecure(Secure);
    dav.SetCaFile(TestCertificates().CaFile);
    dav.Client().ReadTimeoutMs = 5000;
    TRun run;
    dav.Refresh();
    EXPECT_EQ(dav.Count(), 1);
    run.Bodies.push_back(dav.FResponseBody.DataString());
    // Upload and Download work on the selected record, here the only one the listing gave.
    dav.SetItemIndex(0);
    EXPECT_TRUE(dav.Upload(UploadFile));
    EXPECT_TRUE(dav.Download(DownloadFile));
    std::ifstream in(DownloadFile, std::ios::binary);
    run.Bodies.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_EQ(dav.Client().SecureConnected(), false); // the close-delimited GET ended it
    EXPECT_TRUE(server->WaitForRequests(3));
    // The servers listen on different ports, which the Host line names.
    const std::string hostLine = LoopbackHostLine(server->Port());
    for (std::string request : server->Requests()) {
        if (const std::size_t at = request.find(hostLine); at != std::string::npos)
            request.replace(at, hostLine.size(), "Host: 127.0.0.1:P\r\n");
        run.Requests.push_back(request);
    }
    return run;
}

TEST(SecureExchange, TlsCarriesTheSameRequestBytesAndAnswersAsPlainHttp) {
    char dir[] = "/tmp/zyn-secure-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string upload = std::string(dir) + "/up load.bin";
    {
        std::ofstream out(upload, std::ios::binary);
        // i * 7 alone repeats every 256 bytes; adding i >> 8 shifts each such block against the
        // one before, so byte 0 is 0 and byte 256 is 1.
        for (int i = 0; i < 300000; ++i)
            out.put(static_cast<char>(i * 7 + (i >> 8)));
    }
    const TRun plain = RunAll(false, upload, std::string(dir) + "/plain.bin");
    const TRun secure = RunAll(true, upload, std::string(dir) + "/secure.bin");
    ASSERT_EQ(plain.Requests.size(), 3u);
    ASSERT_EQ(secure.Requests.size(), plain.Requests.size());
    for (std::size_t i = 0; i < plain.Requests.size(); ++i)
        EXPECT_TRUE(secure.Requests[i] == plain.Requests[i]) << "request " << i << " differs";
    EXPECT_EQ(secure.Bodies, plain.Bodies);
    // Equal runs would also pass if both lost the same bytes, so one of them is held against what
    // the server sent.
    EXPECT_EQ(plain.Bodies[1], std::string(100000, 'd'));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace zyn::test
