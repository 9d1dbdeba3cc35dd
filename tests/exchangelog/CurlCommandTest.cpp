// Curl commands of past requests: what each holds for a table of requests,
// and that a shell hands curl exactly the intended arguments whatever the
// target, the headers and the body hold. (tests/interop runs them against
// Apache.)
#include "webdav/CurlCommand.h"
#include "platform/Errors.h"
#include "tests/support/TestKit.h"
#include "webdav/ExchangeLog.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zyn::test {
namespace {

// Checks the curl commands made from request records that are built by hand, so no server is
// needed. Request fills a record the way the log does, with the request line first and
// Content-Length last. The table test compares whole commands as text. The shell test runs a
// command through ArgumentsOf, which shows how sh splits it, so quoting is judged by its effect
// and not by its spelling. The last test holds records that must raise ERequestError instead of
// giving a command.
TExchangeRecord Request(const std::string& Method, const std::string& Target,
                        std::vector<std::string> Headers, const std::string& Body = "") {
    TExchangeRecord r;
    r.Method = Method;
    r.Target = Target;
    r.Host = "127.0.0.1";
    r.Port = 8080;
    r.RequestHead.push_back(Method + " " + Target + " HTTP/1.1");
    r.RequestHead.push_back("Host: 127.0.0.1");
    for (auto& h : Headers)
        r.RequestHead.push_back(std::move(h));
    r.RequestHead.push_back("Content-Length: " + std::to_string(Body.size()));
    r.RequestBodySize = static_cast<std::int64_t>(Body.size());
    r.RequestBodyStart = Body;
    return r;
}

// The arguments a POSIX shell passes to curl for Command, each in [].
std::string ArgumentsOf(const std::string& Command) {
    TempDir dir;
    // A shell function named curl takes the place of the program, so nothing is sent. It prints
    // each argument in brackets: curl a 'b c' gives [a][b c], which shows where one argument ends
    // and the next begins.
    WriteFile(dir.File("run.sh"),
              "curl() { for a in \"$@\"; do printf '[%s]' \"$a\"; done; }\n" + Command + "\n");
    FILE* p = ::popen(("sh " + dir.File("run.sh")).c_str(), "r");
    if (p == nullptr)
        return "(no shell)";
    std::string out;
    char buf[4096];
    // Reads until fread returns 0 and appends exactly n bytes, so output longer than the buffer is
    // joined without loss.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

TEST(CurlCommand, RepeatsEachKindOfRequest) {
    const std::string common = "curl --http1.1 --globoff --path-as-is";
    struct Case {
        TExchangeRecord R;
        bool WithCredentials;
        std::string BodyFile;
        std::string Expected;
    };
    // The masked header cannot be repeated, so no expected command holds an Authorization line.
    // The user goes into -u instead, and a Digest scheme adds --digest.
    TExchangeRecord withUser = Request("GET", "/auth/f", {"Authorization: Basic ********"});
    withUser.User = "alice";
    // The password shows up only if the record holds one and WithCredentials is true. The table
    // tries each condition alone, then both together.
    TExchangeRecord withPassword = withUser;
    withPassword.Password = "s3cret";
    TExchangeRecord digest = Request("GET", "/auth/f", {"Authorization: Digest ********"});
    digest.User = "alice";
    TExchangeRecord secure = Request("GET", "/f", {});
    // With https, port 443 is the default and is left out of the URL, while 8080 with http stays
    // in it.
    secure.Secure = true;
    secure.Port = 443;
    // Several rows work round curl's own habits. An empty "X-Note:" would tell curl to drop the
    // header, so it becomes "X-Note;". A body starting with @ would be read as a file name by
    // --data-binary, hence --data-raw. 'Expect:' and 'Content-Type:' stop curl from adding headers
    // the request did not have. HEAD needs --head, because -X HEAD would leave curl waiting for a
    // body.
    const Case cases[] = {
        {Request("PROPFIND", "/dav/", {"Depth: 1", "Content-Type: text/xml"}, "<a b=\"c\"/>"),
         false, "",
         common + " -X PROPFIND -H 'Depth: 1' -H 'Content-Type: text/xml' -H 'Expect:' "
                  "--data-binary '<a b=\"c\"/>' http://127.0.0.1:8080/dav/"},
        {Request("HEAD", "/f", {"Accept: */*"}), false, "",
         common + " --head -H 'Accept: */*' http://127.0.0.1:8080/f"},
        {Request("PUT", "/up.bin", {"Content-Type: application/octet-stream"},
                 std::string("\0\1", 2)),
         false, "/tmp/my file.bin",
         common + " -X PUT -H 'Content-Type: application/octet-stream' -H 'Expect:' "
                  "--data-binary '@/tmp/my file.bin' http://127.0.0.1:8080/up.bin"},
        {withUser, true, "", common + " -X GET -u alice http://127.0.0.1:8080/auth/f"},
        {withPassword, false, "", common + " -X GET -u alice http://127.0.0.1:8080/auth/f"},
        {withPassword, true, "", common + " -X GET -u alice:s3cret http://127.0.0.1:8080/auth/f"},
        {digest, false, "", common + " -X GET --digest -u alice http://127.0.0.1:8080/auth/f"},
        {secure, false, "", common + " -X GET https://127.0.0.1/f"},
        {Request("X-EMPTY", "/f", {"X-Note:"}), false, "",
         common + " -X X-EMPTY -H 'X-Note;' http://127.0.0.1:8080/f"},
        {Request("POST", "/f", {}, "@home"), false, "",
         common + " -X POST -H 'Content-Type:' -H 'Expect:' --data-raw @home "
                  "http://127.0.0.1:8080/f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CurlCommand(c.R, c.WithCredentials, c.BodyFile), c.Expected);
        // Searching the expected text is enough, since the line above holds the command equal to
        // it. The option -k would switch off certificate checks.
        EXPECT_EQ(c.Expected.find("-k"), std::string::npos);
    }
}

TEST(CurlCommand, AShellPassesAwkwardTextsAsTheyAre) {
    const std::string target = "/dav/it's%20$HOME%20\"q\"%60id%60;&|*?[x]";
    const std::string body = "line 'one'\r\nline $(two) `three` \\ \"four\"\n";
    TExchangeRecord r = Request("PROPPATCH", target,
                                {"X-Odd: $PATH 'a' \"b\" `c` \\d", "Content-Type: text/xml"}, body);
    r.User = "o'brien $x";
    // The body ends in a line feed, so the closing bracket after it shows that the last line break
    // got through too.
    EXPECT_EQ(ArgumentsOf(CurlCommand(r, false)),
              "[--http1.1][--globoff][--path-as-is][-X][PROPPATCH][-H][X-Odd: $PATH 'a' \"b\" "
              "`c` \\d][-H][Content-Type: text/xml][-H][Expect:][--data-binary][" +
                  body + "][-u][o'brien $x][http://127.0.0.1:8080" + target + "]");
    // Without the quotes an empty text would vanish from the command line, and the next argument
    // would take its place.
    EXPECT_EQ(ShellQuoted(""), "''");
    EXPECT_EQ(ShellQuoted("plain/a-b_c.d:1@x"), "plain/a-b_c.d:1@x");
}

TEST(CurlCommand, RefusesLineBreaksInHeadersAndBodiesItCannotRepeat) {
    for (const char* line : {"X-Bad: a\r\nX-Injected: b", "X-Bad: a\nb", "X-Nul: a"}) {
        // The copy from a char pointer stops at the first NUL, so the NUL has to be appended to
        // the string afterwards.
        std::string l = line;
        if (l == "X-Nul: a")
            l += '\0';
        EXPECT_NE(ErrorOf<ERequestError>([&] { CurlCommand(Request("GET", "/", {l}), false); }), "")
            << line;
    }
    // The length 3 keeps the NUL in the middle; without it the body would be just "a".
    TExchangeRecord binary = Request("PUT", "/f", {}, std::string("a\0b", 3));
    EXPECT_EQ(ErrorOf<ERequestError>([&] { CurlCommand(binary, false); }),
              "The request body (3 bytes) is not kept whole as text: name a file that holds it");
    TExchangeRecord cut = Request("PUT", "/f", {}, "abc");
    // Only 3 of 100000 bytes are held, so the text would repeat a different request. Naming a body
    // file lifts the refusal, as the check below shows.
    cut.RequestBodySize = 100000;
    EXPECT_NE(ErrorOf<ERequestError>([&] { CurlCommand(cut, false); }), "");
    EXPECT_NE(CurlCommand(cut, false, "body.txt").find("--data-binary @body.txt"),
              std::string::npos);
}

} // namespace
} // namespace zyn::test
