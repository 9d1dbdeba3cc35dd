// Raw exchanges of the client against Apache httpd with mod_dav: each method
// through PrepareRequest and Execute, and the credentials of /auth/. The
// kept-alive connection on Apache (many exchanges on one, one after Apache
// closed it for idleness) is tested with the other servers in KeepAliveTest.
#include "tests/interop/InteropSupport.h"

#include "platform/Errors.h"
#include "platform/TcpClient.h"

#include <filesystem>
#include <optional>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

class ApacheExchange : public ::testing::Test {
protected:
    void SetUp() override {
        ZYN_REQUIRE_SERVER(ServerKind::Apache);
        DavServerOptions Options;
        Options.Kind = ServerKind::Apache;
        Options.KeepAliveTimeout = 1;
        Server.emplace(Options);
        Point(Dav, *Server);
    }

    std::optional<DavServer> Server;
    TZynWebDav Dav;
    TempDir Local;
};

TEST_F(ApacheExchange, PropfindDepthOneAnswers207WithBody) {
    WriteFile(Server->DataDir() + "/x.txt", "x");
    Exchange(Dav, dmPROPFIND, "/dav/", {"Depth: 1"}, AllPropBody);

    EXPECT_EQ(Dav.FStatusCode, 207);
    EXPECT_EQ(Dav.FStatusText, "Multi-Status");
    EXPECT_EQ(Dav.FStatusLine, "HTTP/1.1 207 Multi-Status");
    EXPECT_EQ(Dav.FResponseHeaders[0], Dav.FStatusLine);
    const std::string Body = Dav.FResponseBody.DataString();
    EXPECT_NE(Body.find("<D:multistatus"), std::string::npos) << Body;
    EXPECT_NE(Body.find("<D:href>/dav/x.txt</D:href>"), std::string::npos) << Body;
    // The body stands at its start for the reader, the request body at its end.
    EXPECT_EQ(Dav.FResponseBody.Position(), 0);
    EXPECT_EQ(Dav.FRequestBody.Position(), 97);
}

// MKCOL, then for each size a PUT from a file, a GET into a file and a
// DELETE; the sizes straddle the client's block size and an empty body.
TEST_F(ApacheExchange, CollectionAndFileLife) {
    Exchange(Dav, dmMKCOL, "/dav/new/");
    ASSERT_EQ(Dav.FStatusCode, 201) << Dav.FResponseBody.DataString();
    EXPECT_TRUE(fs::is_directory(Server->DataDir() + "/new"));

    const std::size_t Block = TTcpClient::BlockSize;
    const std::size_t Sizes[] = {0, 1, 1000, Block - 1, Block, Block + 1, 3 * Block + 7};
    for (std::size_t Size : Sizes) {
        SCOPED_TRACE("size " + std::to_string(Size));
        const std::string Bytes = BinaryBytes(Size, static_cast<unsigned>(Size));
        const std::string Source = Local.File("source.bin");
        WriteFile(Source, Bytes);
        const std::string Uri = "/dav/new/file-" + std::to_string(Size) + ".bin";

        Dav.PrepareRequest(dmPUT, Uri);
        {
            TFileStream In(Source, TFileStream::fmOpenRead);
            Dav.Execute(In, Dav.FResponseBody);
            EXPECT_EQ(In.Position(), static_cast<std::int64_t>(Size));
        }
        EXPECT_EQ(Dav.FStatusCode, 201);
        EXPECT_EQ(ReadFile(Server->DataDir() + "/new/file-" + std::to_string(Size) + ".bin"),
                  Bytes);

        const std::string Target = Local.File("target.bin");
        Dav.PrepareRequest(dmGET, Uri);
        {
            TFileStream Out(Target, TFileStream::fmCreate);
            Dav.Execute(Dav.FRequestBody, Out);
        }
        EXPECT_EQ(Dav.FStatusCode, 200);
        EXPECT_EQ(Dav.FResponseBody.Size(), 0); // the body went into the file
        EXPECT_TRUE(ReadFile(Target) == Bytes) << "downloaded bytes differ";

        Exchange(Dav, dmDELETE, Uri);
        EXPECT_EQ(Dav.FStatusCode, 204);
        EXPECT_FALSE(fs::exists(Server->DataDir() + "/new/file-" + std::to_string(Size) + ".bin"));
    }
}

TEST_F(ApacheExchange, CredentialsOfAuth) {
    struct Case {
        const char* User;
        const char* Password;
        int Status;
    };
    const Case Cases[] = {
        {"", "", 401},           {"", "secret", 401}, // no user name: no credentials are sent
        {"alice", "wrong", 401}, {"bob", "secret", 401}, {"alice", "secret", 207},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.User) + ":" + C.Password);
        Dav.SetUser(C.User);
        Dav.SetPassword(C.Password);
        Exchange(Dav, dmPROPFIND, "/auth/", {"Depth: 1"}, AllPropBody);
        EXPECT_EQ(Dav.FStatusCode, C.Status);
        if (C.Status == 401) {
            EXPECT_EQ(ResponseHeader(Dav, "WWW-Authenticate"), "Basic realm=\"DAV auth\"");
        }
    }
}

} // namespace
} // namespace zyn::test
