// Fuzz target: the bytes are a server's answer (or several on one kept-alive
// connection), read by the client's own answer reader through the tests'
// canned-answer probe (a socketpair filled with them and then closed), once
// as the answer to a PROPFIND and once as the answer to a HEAD. Beyond the sanitizers it checks
// what must hold after any answer: only the class family's errors are raised, a failed or non-HTTP
// answer (a status code outside 100 to 599 included) drops the connection, the body stream stands
// at its start, the head lines stay within the limits, and a body, decoded through stacked codings
// or not, stays within the memory limit.
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "platform/TcpClient.h"
#include "tests/support/AnswerProbe.h"
#include "webdav/ZynResManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using namespace zyn;

// Head lines one answer may have: the status line and at most 1000 headers.
constexpr int MostHeadLines = 1 + 1000;
// Answers read from one input, as if pipelined on one connection.
constexpr int MostAnswers = 4;
// A small limit on bodies kept in memory, so that a deflate bomb among the
// inputs meets it at once.
constexpr std::int64_t BodyLimit = 1 << 20;

[[noreturn]] void Broken(const char* What) {
    std::fprintf(stderr, "invariant broken: %s\n", What);
    std::abort();
}

class TFuzzClient : public test::TAnswerProbe {
public:
    // Reads Data as what the server sends after the request, then closes.
    void ReadAnswers(const std::uint8_t* Data, std::size_t Size, TDAVMethod Method) {
        // Inputs are capped (-max_len) well below the socket's buffer, so
        // the probe sends them at once, without a feeding thread.
        Feed(std::string_view(reinterpret_cast<const char*>(Data), Size));
        Client().ReadTimeoutMs = 2000;
        MaxAnswerBody = BodyLimit;

        for (int i = 0; i < MostAnswers && Client().Connected(); ++i) {
            PrepareRequest(Method, "/dav/");
            bool failed = false;
            try {
                ReadNext(FResponseBody);
            } catch (const EZynError&) {
                failed = true;
            }
            if (failed && Client().Connected())
                Broken("the connection was kept after a broken answer");
            if (!failed && FStatusCode < 0 && Client().Connected())
                Broken("the connection was kept after a non-HTTP answer");
            if (!failed && FStatusCode != -1 && (FStatusCode < 100 || FStatusCode > 599))
                Broken("a status code outside 100 to 599 was taken for an answer");
            if (FResponseBody.Size() > BodyLimit)
                Broken("the body grew beyond the memory limit");
            if (!failed && FResponseBody.Position() != 0)
                Broken("the body stream does not stand at its start");
            if (FResponseHeaders.Count() > MostHeadLines)
                Broken("more head lines were kept than the limit allows");
            if (Method == dmHEAD && !failed && FResponseBody.Size() != 0)
                Broken("an answer to HEAD got a body");
            if (failed)
                break;
        }
        Finish();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    // One client for every input, as one window keeps one for every exchange
    // (and its 256 KiB receive buffer is not made anew each time).
    static TFuzzClient client;
    client.ReadAnswers(Data, Size, dmPROPFIND);
    client.ReadAnswers(Data, Size, dmHEAD);
    return 0;
}
