// Robustness benchmark: the listing (Connect, Refresh) of bodies a hostile
// server shapes to make the client slow, each against a body of the same
// size and an ordinary shape, measured alternately in the same run:
//
//   colliding-names  160000 element names that share the slots of an
//                    unkeyed hash, against random names of the same length
//   long-text        one response whose href fills the body, against an
//                    Apache listing of the same size
//   tiny-responses   responses holding only a short href, against the same
//   deflate-bomb     deflated empty elements that decode to far more than
//                    they take on the wire (and than the client's limit on
//                    an answer body), against a deflated Apache listing of
//                    the same size on the wire
//   deep-nesting     elements nested one inside the other up to the body's
//                    end, against an Apache listing of the same size
//   siblings         one prop of empty elements that fill the body, against
//                    the same
//   tiny-records     responses of an href and four one-byte properties,
//                    against the same
//
//   zyn-bench-hostile [--names N] [--text MB] [--tiny MB] [--bomb MB]
//                     [--deep MB] [--siblings MB] [--records MB] [--rounds R]
//                     [--limit MB] [--tree MB] [--only SHAPE]
//
// --limit sets the client's MaxAnswerBody, --tree its MaxListingTree
// (default: the client's own).
//
// Prints each figure, "ratio hostile-<shape>/ordinary: <value>" for the time
// and "ratio hostile-<shape>-peak/ordinary: <value>" for the peak resident
// memory a listing adds (medians of R rounds; each listing by a client of
// its own, the peak reset before it). An answer refused with the client's
// clear error (a body larger than its limit or expanding more than it
// allows, a tree nested deeper or larger than a listing allows) counts as
// an outcome, timed to the error; any other failure, or fewer records than
// the body holds, ends the run with status 1.
#include "bench/hostile/HostileBodies.h"
#include "bench/support/LoopbackServer.h"
#include "platform/Errors.h"
#include "webdav/ZynResManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using namespace zyn;
using namespace zyn::bench;

struct TBody {
    std::string What;  // for the figure line
    std::string Wire;  // the whole answer
    std::size_t Body;  // bytes of the body on the wire
    std::size_t Least; // records the listing must give at least
};

struct TOutcome {
    double Ms = 0;
    double PeakMB = 0; // resident memory the listing added at its peak
    int Entries = 0;
    std::string Refused; // the error text, when the client refused the answer
};

struct TLimits {
    std::int64_t Body;
    std::int64_t Tree;
};

double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
}

TBody Plain(std::string What, const std::string& Body, std::size_t Least) {
    return {std::move(What), Answer(Body, false), Body.size(), Least};
}

// A line of /proc/self/status in bytes ("VmRSS:", "VmHWM:").
double StatusBytes(const char* Key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return 0;
    char line[256];
    double kib = 0;
    const std::size_t n = std::strlen(Key);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, Key, n) == 0)
            kib = std::strtod(line + n, nullptr);
    std::fclose(f);
    return kib * 1024;
}

// Starts a new peak: the heap gives back what earlier listings freed, and
// the kernel's high-water mark starts again at what is resident now.
double ResetPeak() {
    malloc_trim(0);
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return StatusBytes("VmRSS:");
}

TOutcome List(TLoopbackServer& Server, const TLimits& Limits, const TBody& Body) {
    Server.SetAnswer(&Body.Wire);
    TOutcome out;
    const double before = ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    {
        // A client of its own: nothing of an earlier listing is freed
        // during this one.
        TZynWebDav dav;
        dav.MaxAnswerBody = Limits.Body;
        dav.MaxListingTree = Limits.Tree;
        dav.SetHost("127.0.0.1");
        dav.SetPort(Server.Port());
        dav.SetPath("/dav/");
        try {
            dav.Connect();
            dav.Refresh();
            out.Entries = dav.Count();
        } catch (const EZynError& e) {
            out.Refused = e.what();
        }
        out.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    }
    out.PeakMB = std::max(0.0, StatusBytes("VmHWM:") - before) / 1e6;
    return out;
}

bool Acceptable(const TBody& Body, const TOutcome& Out) {
    if (!Out.Refused.empty())
        for (const char* limit :
             {"Answer body larger than", "Answer body expands more than", "XML nesting deeper than",
              "XML tree larger than", "Listing larger than"})
            if (Out.Refused.rfind(limit, 0) == 0)
                return true;
    return Out.Refused.empty() && static_cast<std::size_t>(Out.Entries) >= Body.Least;
}

void Figure(const char* Kind, const TBody& Body, double Ms, double PeakMB, const TOutcome& Last) {
    std::printf("  %-8s %-44s body %8.1f MB %10.1f ms  peak %8.1f MB", Kind, Body.What.c_str(),
                Body.Body / 1e6, Ms, PeakMB);
    if (Last.Refused.empty())
        std::printf("  (%d records)\n", Last.Entries);
    else
        std::printf("  (refused: %s)\n", Last.Refused.c_str());
}

// Lists both bodies Rounds times, alternately; false on a wrong outcome.
bool Compare(TLoopbackServer& Server, const char* Shape, const TBody& Hostile,
             const TBody& Ordinary, int Rounds, const TLimits& Limits) {
    std::vector<double> hostile, ordinary, hostilePeak, ordinaryPeak;
    TOutcome h, o;
    for (int i = 0; i < Rounds; ++i) {
        h = List(Server, Limits, Hostile);
        hostile.push_back(h.Ms);
        hostilePeak.push_back(h.PeakMB);
        o = List(Server, Limits, Ordinary);
        ordinary.push_back(o.Ms);
        ordinaryPeak.push_back(o.PeakMB);
        if (!Acceptable(Hostile, h) || !Acceptable(Ordinary, o))
            break;
    }
    Figure("hostile", Hostile, Median(hostile), Median(hostilePeak), h);
    Figure("ordinary", Ordinary, Median(ordinary), Median(ordinaryPeak), o);
    if (!Acceptable(Hostile, h) || !Acceptable(Ordinary, o)) {
        std::fprintf(stderr, "%s: wrong outcome\n", Shape);
        return false;
    }
    std::printf("ratio hostile-%s/ordinary: %.2f\n", Shape, Median(hostile) / Median(ordinary));
    std::printf("ratio hostile-%s-peak/ordinary: %.2f\n", Shape,
                Median(hostilePeak) / std::max(Median(ordinaryPeak), 0.001));
    std::fflush(stdout);
    return true;
}

// A hostile body against an Apache listing of the same size.
bool CompareWithApache(TLoopbackServer& Server, const char* Shape, const TBody& Hostile, int Rounds,
                       const TLimits& Limits) {
    std::size_t files = 0;
    const std::string ordinary = OrdinaryBody(Hostile.Body, files);
    return Compare(Server, Shape, Hostile,
                   Plain("Apache listing of " + std::to_string(files) + " files", ordinary, files),
                   Rounds, Limits);
}

} // namespace

int main(int argc, char** argv) {
    std::size_t names = 160000, textMB = 128, tinyMB = 64, bombMB = 1024, deepMB = 128,
                siblingsMB = 128, recordsMB = 128;
    int rounds = 5;
    std::string only;
    std::int64_t limit = TZynWebDav::DefaultMaxAnswerBody;
    std::int64_t tree = TZynWebDav::DefaultMaxListingTree;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::size_t v = std::strtoull(argv[i + 1], nullptr, 10);
        if (!std::strcmp(argv[i], "--names"))
            names = v;
        else if (!std::strcmp(argv[i], "--text"))
            textMB = v;
        else if (!std::strcmp(argv[i], "--tiny"))
            tinyMB = v;
        else if (!std::strcmp(argv[i], "--bomb"))
            bombMB = v;
        else if (!std::strcmp(argv[i], "--deep"))
            deepMB = v;
        else if (!std::strcmp(argv[i], "--siblings"))
            siblingsMB = v;
        else if (!std::strcmp(argv[i], "--records"))
            recordsMB = v;
        else if (!std::strcmp(argv[i], "--limit"))
            limit = static_cast<std::int64_t>(v) << 20;
        else if (!std::strcmp(argv[i], "--tree"))
            tree = static_cast<std::int64_t>(v) << 20;
        else if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, static_cast<int>(v));
        else {
            std::fprintf(stderr,
                         "usage: %s [--names N] [--text MB] [--tiny MB] [--bomb MB] [--deep MB] "
                         "[--siblings MB] [--records MB] [--rounds R] [--limit MB] [--tree MB] "
                         "[--only SHAPE]\n",
                         argv[0]);
            return 2;
        }
    }
    std::printf("robustness benchmark: listings of hostile bodies against ordinary ones of the "
                "same size, median of %d alternating rounds; answer bodies limited to %lld MB, "
                "listing trees to %lld MB\n",
                rounds, static_cast<long long>(limit >> 20), static_cast<long long>(tree >> 20));
    const TLimits limits{limit, tree};
    bool ok = true;
    try {
        TLoopbackServer server;
        auto wanted = [&only](const char* Shape) { return only.empty() || only == Shape; };
        if (wanted("colliding-names")) {
            const std::string colliding = NamesBody(names, true);
            const std::string random = NamesBody(names, false);
            ok &= Compare(
                server, "colliding-names",
                Plain(std::to_string(names) + " names sharing unkeyed hash slots", colliding, 0),
                Plain(std::to_string(names) + " random names", random, 0), rounds, limits);
        }
        if (wanted("long-text")) {
            const std::size_t size = textMB << 20;
            std::size_t files = 0;
            const TBody hostile = Plain("one href of the whole body", LongTextBody(size), 1);
            const std::string ordinary = OrdinaryBody(size, files);
            ok &= Compare(
                server, "long-text", hostile,
                Plain("Apache listing of " + std::to_string(files) + " files", ordinary, files),
                rounds, limits);
        }
        if (wanted("tiny-responses")) {
            const std::size_t size = tinyMB << 20;
            std::size_t responses = 0, files = 0;
            const std::string tiny = TinyResponsesBody(size, responses);
            const std::string ordinary = OrdinaryBody(size, files);
            ok &= Compare(
                server, "tiny-responses",
                Plain(std::to_string(responses) + " responses of an href alone", tiny, responses),
                Plain("Apache listing of " + std::to_string(files) + " files", ordinary, files),
                rounds, limits);
        }
        if (wanted("deflate-bomb")) {
            const std::size_t decoded = bombMB << 20;
            const std::string bomb = DeflateBomb(decoded);
            std::size_t files = 0, ordinaryDecoded = 0;
            const std::string ordinary = DeflatedOrdinary(bomb.size(), files, ordinaryDecoded);
            char what[128];
            std::snprintf(what, sizeof what, "empty elements, deflated from %.1f MB",
                          decoded / 1e6);
            const TBody hostile{what, Answer(bomb, true), bomb.size(), 0};
            std::snprintf(what, sizeof what, "Apache listing of %zu files, deflated from %.1f MB",
                          files, ordinaryDecoded / 1e6);
            const TBody plain{what, Answer(ordinary, true), ordinary.size(), files};
            ok &= Compare(server, "deflate-bomb", hostile, plain, rounds, limits);
        }
        if (wanted("deep-nesting")) {
            const std::string body = DeepNestingBody(deepMB << 20);
            ok &= CompareWithApache(server, "deep-nesting",
                                    Plain("elements nested to the body's end", body, 1), rounds,
                                    limits);
        }
        if (wanted("siblings")) {
            const std::string body = SiblingsBody(siblingsMB << 20);
            ok &= CompareWithApache(server, "siblings",
                                    Plain("one prop of empty elements", body, 1), rounds, limits);
        }
        if (wanted("tiny-records")) {
            std::size_t records = 0;
            const std::string body = TinyRecordsBody(recordsMB << 20, records);
            ok &= CompareWithApache(
                server, "tiny-records",
                Plain(std::to_string(records) + " records of four tiny properties", body, records),
                rounds, limits);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    return ok ? 0 : 1;
}
