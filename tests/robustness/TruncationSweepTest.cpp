// Real server answers (a chunked Apache listing, a Content-Length listing, a
// GET answer, and a listing above 64 KiB built in Apache's shape) cut after
// every byte offset, once with an orderly close and once with a reset. Every
// case must end in the complete result or a clear error, keep exactly the
// bytes that arrived (a download: leave the local file as it was), and leave
// the client ready for the next exchange.
#include "RobustFixture.h"

#include "platform/Streams.h"
#include "platform/TcpClient.h"
#include "tests/support/CannedAnswers.h"
#include "tests/support/ScriptedServer.h"
#include "webdav/ZynResManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <unistd.h>

namespace zyn::test {
namespace {

const std::string LocalCopy = "the local copy from before\n";

// Answers up to this size are cut at every offset; longer ones at a step
// and around every line end and chunk boundary.
constexpr std::size_t EveryOffsetUpTo = 64 * 1024;
constexpr std::size_t Step = 251;
// Cases served by one scripted server before the next one takes over, so
// that the script (which keeps every answer) stays small.
constexpr int CasesPerServer = 200;

struct TSweepAnswer {
    std::string Name;
    std::string Bytes;
    bool Download; // a GET into a file; otherwise a listing
    std::string Path;
};

std::vector<TSweepAnswer> SweepAnswers() {
    std::vector<TSweepAnswer> out = {
        {"chunked Apache listing", SavedAnswer("apache/chunked-listing.http"), false, "/dav/sub/"},
        {"Content-Length Apache listing", SavedAnswer("apache/content-length-listing.http"), false,
         "/dav/"},
        {"Apache GET", SavedAnswer("apache/get.http"), true, "/dav/sub/file-05.txt"},
    };
    // A listing of 200 files in Apache's shape and chunking, above 64 KiB.
    const TListingBuilder builder(LayOut(out[0].Bytes).Body);
    out.push_back({"chunked 200-file listing",
                   ApacheChunkedHead() + ApacheChunks(builder.Body(200)), false, "/dav/sub/"});
    return out;
}

// The cut points of an answer: every offset up to its whole length, or, for a
// long one, a step plus the bytes around each line end and body run.
std::vector<std::size_t> CutPoints(const std::string& Bytes, const TAnswerLayout& L) {
    std::vector<std::size_t> cuts;
    if (Bytes.size() <= EveryOffsetUpTo) {
        for (std::size_t c = 0; c <= Bytes.size(); ++c)
            cuts.push_back(c);
        return cuts;
    }
    std::set<std::size_t> s;
    for (std::size_t c = 0; c < Bytes.size(); c += Step)
        s.insert(c);
    std::vector<std::size_t> edges = L.LineEnds;
    for (const auto& r : L.BodyRuns) {
        edges.push_back(r.Offset);
        edges.push_back(r.Offset + r.Size);
    }
    for (std::size_t e : edges)
        for (std::size_t c = e >= 2 ? e - 2 : 0; c <= e + 2 && c <= Bytes.size(); ++c)
            s.insert(c);
    s.insert(Bytes.size());
    return {s.begin(), s.end()};
}

std::size_t CountOf(std::string_view Text, std::string_view Word) {
    std::size_t n = 0;
    for (std::size_t p = Text.find(Word); p != std::string_view::npos; p = Text.find(Word, p + 1))
        ++n;
    return n;
}

// Compares bytes without printing thousands of them: the sizes and the
// first difference.
::testing::AssertionResult SameBytes(const std::string& Actual, const std::string& Expected) {
    if (Actual == Expected)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < Actual.size() && at < Expected.size() && Actual[at] == Expected[at])
        ++at;
    return ::testing::AssertionFailure()
           << Actual.size() << " bytes instead of " << Expected.size() << ", first difference at "
           << at << ": \"" << Actual.substr(at, 40) << "\" instead of \"" << Expected.substr(at, 40)
           << "\"";
}

// Whether Actual is the start of Expected (a reset may drop what the
// server's side had not yet delivered).
::testing::AssertionResult StartOf(const std::string& Actual, const std::string& Expected) {
    if (Actual.size() <= Expected.size())
        return SameBytes(Actual, Expected.substr(0, Actual.size()));
    return SameBytes(Actual, Expected);
}

struct TSweepParam {
    std::size_t Answer; // index into SweepAnswers()
    TAnswerEnd End;
};

// Named in the test's name and trace; printed without the padding bytes.
void PrintTo(const TSweepParam& P, std::ostream* Out) {
    *Out << "answer " << P.Answer << (P.End == enReset ? " with reset" : " with close");
}

class TruncationSweep : public ::testing::TestWithParam<TSweepParam> {
protected:
    void SetUp() override {
        char name[] = "/tmp/zyn-sweep-XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        FFile = name;
    }
    void TearDown() override { std::remove(FFile.c_str()); }

    void NewServer() {
        Dav.Disconnect();
        FServer = std::make_unique<TScriptedServer>();
        Dav.SetHost("127.0.0.1");
        Dav.SetPort(FServer->Port());
        // Every answer here is sent at once; a wait means a fault, not a slow peer.
        Dav.Client().ReadTimeoutMs = 5000;
        FServed = 0;
        // A first exchange, so that every case starts after a known answer.
        FServer->Add(Answer(OkAnswer));
        Dav.PrepareRequest(dmGET, "/first");
        Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
    }

    // One case: the answer cut after Cut bytes and ended by End, then the
    // follow-up exchange. Returns whether the case ended in an error.
    bool RunCase(const TSweepAnswer& A, const TAnswerLayout& L, std::size_t Cut, TAnswerEnd End) {
        if (FServer == nullptr || FServed == CasesPerServer)
            NewServer();
        ++FServed;
        const bool whole = Cut == A.Bytes.size();
        // The whole answer with a close keeps the connection, so the follow-up
        // shows that nothing of it is left on the connection.
        TScriptedAnswer answer = Answer(A.Bytes);
        if (!whole || End == enReset)
            answer.Cut(Cut, End);
        FServer->Add(answer);
        FServer->Add(Answer(OkAnswer));

        if (A.Download) {
            // The local copy that a broken download must leave alone.
            WriteFile(FFile, LocalCopy);
            // A listed file, selected, as the window downloads it.
            Dav.TCustomResourceManager::Refresh();
            TResourcePtr r = Dav.AddResource(A.Path);
            r->FPath = A.Path;
            r->FIsCollection = 0;
        } else {
            Dav.SetPath(A.Path);
        }
        bool result = false;
        const std::string error = ErrorOf([&] {
            result = A.Download ? Dav.Download(FFile) : (Dav.Refresh(), Dav.FStatusCode == 207);
        });
        const std::string where = "127.0.0.1:" + std::to_string(FServer->Port());
        const std::string stored = A.Download ? ReadFile(FFile) : Dav.FResponseBody.DataString();

        if (error.empty()) {
            // Only the whole answer may end without an error.
            EXPECT_TRUE(whole) << "a cut answer was taken as complete";
            EXPECT_TRUE(result);
            EXPECT_TRUE(SameBytes(stored, L.Body));
            if (!A.Download) {
                EXPECT_EQ(static_cast<std::size_t>(Dav.Count()), CountOf(L.Body, "<D:response"));
            }
        } else {
            EXPECT_TRUE(
                error == "Connection closed by the server (" + where + ")" ||
                (End == enReset && error == "Connection reset by the server (" + where + ")"))
                << error;
            EXPECT_FALSE(Dav.Client().Connected()) << "a broken answer's connection was kept";
            // A download's file keeps its old content; a listing's buffer
            // holds exactly the body bytes that arrived, nothing else and
            // nothing lost. A reset drops what the server's side still held
            // unsent, so then what arrived is the start of what was sent.
            if (A.Download) {
                EXPECT_EQ(stored, LocalCopy) << "a broken download changed the local file";
            } else if (End == enReset) {
                EXPECT_TRUE(StartOf(stored, L.BodyWithin(Cut)));
            } else {
                EXPECT_TRUE(SameBytes(stored, L.BodyWithin(Cut)));
            }
            if (End == enReset) {
                EXPECT_LE(static_cast<std::size_t>(Dav.FResponseHeaders.Count()),
                          L.HeadLinesWithin(Cut));
            } else {
                EXPECT_EQ(static_cast<std::size_t>(Dav.FResponseHeaders.Count()),
                          L.HeadLinesWithin(Cut));
            }
            if (Dav.FResponseHeaders.Count() == 0) {
                // No status line arrived: the status is still the follow-up's.
                EXPECT_EQ(Dav.FStatusLine, "HTTP/1.1 200 OK");
                EXPECT_EQ(Dav.FStatusCode, 200);
            } else {
                EXPECT_EQ(Dav.FStatusLine, A.Bytes.substr(0, L.LineEnds.front() - 2));
            }
        }
        // The server's side of a reset connection must be gone before the
        // client looks at its idle connection.
        if (End == enReset) {
            EXPECT_TRUE(FServer->WaitForIdle());
        }

        const int connections = FServer->Connections();
        Dav.PrepareRequest(dmGET, "/next");
        EXPECT_EQ(ErrorOf([&] { Dav.Execute(Dav.FRequestBody, Dav.FResponseBody); }), "");
        EXPECT_EQ(Dav.FStatusCode, 200);
        EXPECT_EQ(Dav.FResponseBody.DataString(), "ok");
        EXPECT_EQ(FServer->Requests().back().rfind("GET /next HTTP/1.1\r\n", 0), 0u);
        // After a complete answer the follow-up rides on the same connection.
        if (whole && End != enReset) {
            EXPECT_EQ(FServer->Connections(), connections);
        }
        return !error.empty();
    }

    TZynWebDav Dav;
    std::unique_ptr<TScriptedServer> FServer;
    int FServed = 0;
    std::string FFile;
};

TEST_P(TruncationSweep, EveryCutEndsInTheWholeResultOrAClearErrorAndTheClientGoesOn) {
    const TSweepAnswer a = SweepAnswers()[GetParam().Answer];
    const TAnswerEnd end = GetParam().End;
    const TAnswerLayout layout = LayOut(a.Bytes);
    std::size_t cases = 0;
    std::size_t errors = 0;
    // ZYN_SWEEP_EVERY=N keeps every Nth cut point and the whole answer, for
    // runs under a slow checker such as valgrind.
    std::vector<std::size_t> cuts = CutPoints(a.Bytes, layout);
    if (const char* every = std::getenv("ZYN_SWEEP_EVERY");
        every != nullptr && std::atoi(every) > 1) {
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < cuts.size(); i += static_cast<std::size_t>(std::atoi(every)))
            kept.push_back(cuts[i]);
        kept.push_back(cuts.back());
        cuts = kept;
    }
    for (std::size_t cut : cuts) {
        SCOPED_TRACE(a.Name + (end == enReset ? ", reset after " : ", closed after ") +
                     std::to_string(cut) + " of " + std::to_string(a.Bytes.size()) + " bytes");
        errors += RunCase(a, layout, cut, end) ? 1 : 0;
        ++cases;
        if (HasFailure())
            return; // one broken case is enough to read, not thousands
    }
    std::cout << "[ sweep    ] " << a.Name << (end == enReset ? " with resets: " : " with closes: ")
              << a.Bytes.size() << " bytes, " << cases << " cases, " << errors
              << " ended in an error, " << cases - errors << " in the whole result\n";
    RecordProperty("cases", static_cast<int>(cases));
}

std::string SweepName(const ::testing::TestParamInfo<TSweepParam>& Info) {
    static const char* const Names[] = {"ChunkedListing", "LengthListing", "Get", "LongListing"};
    return std::string(Names[Info.param.Answer]) + (Info.param.End == enReset ? "Reset" : "Closed");
}

INSTANTIATE_TEST_SUITE_P(SavedAnswers, TruncationSweep,
                         ::testing::Values(TSweepParam{0, enClose}, TSweepParam{0, enReset},
                                           TSweepParam{1, enClose}, TSweepParam{1, enReset},
                                           TSweepParam{2, enClose}, TSweepParam{2, enReset},
                                           TSweepParam{3, enClose}, TSweepParam{3, enReset}),
                         SweepName);

} // namespace
} // namespace zyn::test
