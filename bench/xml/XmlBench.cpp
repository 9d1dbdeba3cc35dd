// Reader benchmark: loads of a generated Apache-shaped 207 body by our
// LoadFromStream (from a memory stream, one reader for every load as the
// client keeps it), by libexpat and by libxml2's SAX2 parser with empty
// handlers, and by pugixml's DOM load_buffer. The parsers run in turn, the
// first of each round changing from round to round; every figure is the
// median of the rounds. Then the tree's peak memory during one load.
//
//   zyn-bench-xml [ENTRIES [ROUNDS]]     (defaults 100000 and 5)
#include "bench/support/ApacheListing.h"
#include "xml/ZynXML.h"

#include <expat.h>
#include <libxml/parser.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

// ---- counting of the heap, for the peak memory figures

namespace {
// Bytes held now and their high-water mark. Both are plain variables without locking, so the
// figures rely on the allocations coming from one thread. Memory that a library takes straight
// from malloc is not counted.
std::size_t HeapNow = 0;
std::size_t HeapPeak = 0;

void* CountedAlloc(std::size_t Size) {
    // malloc(0) may return null, which operator new would take for exhaustion, so an empty request
    // asks for one byte.
    void* p = std::malloc(Size ? Size : 1);
    if (!p)
        return nullptr;
    // Counts the block's usable size, not the requested one: CountedFree can ask for the same
    // number again from the pointer alone, so no size header is needed.
    HeapNow += malloc_usable_size(p);
    HeapPeak = std::max(HeapPeak, HeapNow);
    return p;
}
void CountedFree(void* P) {
    if (!P)
        return;
    HeapNow -= malloc_usable_size(P);
    std::free(P);
}
} // namespace

// Replaces the global operator new, so that whatever the reader allocates through it reaches the
// counters. The delete forms below must be replaced along with it, since CountedFree subtracts
// what CountedAlloc added.
void* operator new(std::size_t Size) {
    if (void* p = CountedAlloc(Size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t Size) {
    return operator new(Size);
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
    return CountedAlloc(Size);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
    return CountedAlloc(Size);
}
void operator delete(void* P) noexcept {
    CountedFree(P);
}
void operator delete[](void* P) noexcept {
    CountedFree(P);
}
// The size passed in is ignored; CountedFree takes it from the block, as for the unsized forms.
void operator delete(void* P, std::size_t) noexcept {
    CountedFree(P);
}
void operator delete[](void* P, std::size_t) noexcept {
    CountedFree(P);
}

namespace {

using Clock = std::chrono::steady_clock;

// One contestant. Run does a full load and tells whether it succeeded; its lambdas capture main's
// locals by reference, so a TParser must not outlive them. Ms gets one time for each round.
struct TParser {
    const char* Label;
    const char* Key; // name in the ratio lines
    std::function<bool()> Run;
    std::vector<double> Ms;
};

// Takes a copy, as sorting would otherwise disturb the caller's order. An even count averages the
// middle two: 5, 1, 9, 3 sorts to 1, 3, 5, 9 and gives 4. V must not be empty, which main ensures
// by refusing fewer than one round.
double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    const std::size_t n = V.size();
    return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

// Empty, but still registered, so that expat pays for preparing names, attributes and text and for
// making the calls.
void XMLCALL ExpatStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL ExpatEnd(void*, const XML_Char*) {}
void XMLCALL ExpatText(void*, const XML_Char*, int) {}

void Sax2Start(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
               int, const xmlChar**) {}
void Sax2End(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void Sax2Text(void*, const xmlChar*, int) {}
void Sax2Error(void*, const char*, ...) {}

} // namespace

int main(int argc, char** argv) {
    const std::size_t entries = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    // Text that is not a number converts to 0 and so ends here too.
    if (entries == 0 || rounds < 1) {
        std::fprintf(stderr, "usage: %s [ENTRIES [ROUNDS]]\n", argv[0]);
        return 2;
    }
    const std::string body = zyn::bench::ApacheListingBody(entries, "/dav/big/");
    const double mb = static_cast<double>(body.size()) / 1e6;

    zyn::TMemoryStream stream(body);
    zyn::TZynXMLReader reader;
    pugi::xml_document doc;
    xmlSAXHandler sax{};
    // Without this mark libxml2 would not use the namespace-aware startElementNs and endElementNs.
    // Callbacks left null by the braces above are skipped.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = Sax2Start;
    sax.endElementNs = Sax2End;
    sax.characters = Sax2Text;
    sax.error = Sax2Error;
    // Done here so that the library's global set-up falls outside the timed loads.
    xmlInitParser();

    std::vector<TParser> parsers;
    parsers.push_back({"reader LoadFromStream",
                       "reader",
                       [&] {
                           // The load before has moved the position, so each run must rewind
                           // first. Success is then judged by the tree: exactly two children under
                           // the root.
                           stream.SetPosition(0);
                           reader.LoadFromStream(stream);
                           return reader.FRoot->FChildren.Count() == 2;
                       },
                       {}});
    parsers.push_back({"libexpat, empty handlers",
                       "expat",
                       [&] {
                           // An expat parser serves one document, so creating and freeing it is
                           // part of each timed load. The final argument 1 marks the body as
                           // complete in this single call.
                           XML_Parser p = XML_ParserCreate(nullptr);
                           XML_SetElementHandler(p, ExpatStart, ExpatEnd);
                           XML_SetCharacterDataHandler(p, ExpatText);
                           const bool ok = XML_Parse(p, body.data(), static_cast<int>(body.size()),
                                                     1) == XML_STATUS_OK;
                           XML_ParserFree(p);
                           return ok;
                       },
                       {}});
    parsers.push_back({"libxml2 SAX2, empty handlers",
                       "libxml2-sax",
                       [&] {
                           return xmlSAXUserParseMemory(&sax, nullptr, body.data(),
                                                        static_cast<int>(body.size())) == 0;
                       },
                       {}});
    // load_buffer works on its own copy, so the body stays unchanged for the other parsers. It
    // also drops the document's previous tree, within the timed call.
    parsers.push_back(
        {"pugixml DOM load_buffer",
         "pugixml-dom",
         [&] { return doc.load_buffer(body.data(), body.size()).status == pugi::status_ok; },
         {}});

    // One untimed load each: every parser must read the body whole.
    for (TParser& p : parsers)
        if (!p.Run()) {
            std::fprintf(stderr, "%s failed on the body\n", p.Label);
            return 1;
        }
    // Looks at the tree left by the reader's untimed load; the other parsers do not touch it. The
    // expected count is one more than entries, for the collection's own response.
    const zyn::TZynXMLNode* ms =
        reader.FRoot->FindNode("MULTISTATUS", zyn::TFindOptions::FromBits(3), 10);
    if (!ms || static_cast<std::size_t>(ms->FChildren.Count()) != entries + 1) {
        std::fprintf(stderr, "the reader's tree lacks responses\n");
        return 1;
    }

    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < parsers.size(); ++i) {
            // With four parsers, round 0 runs 0, 1, 2, 3, round 1 runs 1, 2, 3, 0, and round 4
            // starts with 0 again. This spreads the effect of what ran just before.
            TParser& p = parsers[(i + static_cast<std::size_t>(r)) % parsers.size()];
            const auto t0 = Clock::now();
            const bool ok = p.Run();
            const auto t1 = Clock::now();
            if (!ok) {
                std::fprintf(stderr, "%s failed\n", p.Label);
                return 1;
            }
            // Stored after both clock readings, so growth of the vector is not timed.
            p.Ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }

    std::printf("xml reader benchmark: %zu entries, body %.1f MB (%.0f bytes per entry), "
                "median of %d alternating rounds\n",
                entries, mb, static_cast<double>(body.size()) / static_cast<double>(entries + 1),
                rounds);
    std::vector<double> mbps;
    for (TParser& p : parsers) {
        const double ms = Median(p.Ms);
        // Kept in the order of parsers, which the ratio loop indexes alike. A body of 80 MB in 40
        // ms gives 2000 MB/s.
        mbps.push_back(mb / (ms / 1000));
        std::printf("  %-30s %8.1f MB/s  %9.2f ms\n", p.Label, mbps.back(), ms);
    }
    // Starts at 1 because entry 0 is the reader, which must therefore be pushed first. Above 1 the
    // reader is faster: 2000 against 500 MB/s prints 4.00.
    for (std::size_t i = 1; i < parsers.size(); ++i)
        std::printf("ratio reader/%s: %.2f\n", parsers[i].Key, mbps[0] / mbps[i]);

    // Peak memory of one load into a fresh reader, beyond the body itself;
    // and pugixml's for comparison.
    doc.reset();
    double treePeak, treeKept, freshMs;
    {
        zyn::TZynXMLReader fresh;
        // Taken after the reader is constructed, so the body, the older reader's tree and other
        // live blocks cancel out in the subtraction.
        const std::size_t base = HeapNow;
        // Lowers the mark left by the earlier loads; otherwise their higher peak would be reported
        // here.
        HeapPeak = base;
        stream.SetPosition(0);
        const auto t0 = Clock::now();
        fresh.LoadFromStream(stream);
        freshMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        treePeak = static_cast<double>(HeapPeak - base);
        // Must be read while fresh is still alive, as its destructor gives the tree back.
        treeKept = static_cast<double>(HeapNow - base);
    }
    // Comes after doc.reset(), which returned the old document's memory through the previous
    // functions. Blocks from before the switch would reach CountedFree without ever having been
    // added to HeapNow.
    pugi::set_memory_management_functions(CountedAlloc, CountedFree);
    double pugiPeak;
    {
        pugi::xml_document fresh;
        const std::size_t base = HeapNow;
        HeapPeak = base;
        (void)fresh.load_buffer(body.data(), body.size());
        // Includes the copy of the body that load_buffer makes, since that comes from the same
        // allocation function.
        pugiPeak = static_cast<double>(HeapPeak - base);
    }
    const double bodyBytes = static_cast<double>(body.size());
    std::printf("  %-30s %8.1f MB/s  %9.2f ms (one load; its storage is new)\n",
                "reader, first load of a reader", mb / (freshMs / 1000), freshMs);
    std::printf("  tree peak memory %.1f MB (kept after the load %.1f MB); pugixml DOM %.1f MB\n",
                treePeak / 1e6, treeKept / 1e6, pugiPeak / 1e6);
    // Relative to the input: a peak of 200 MB for a body of 80 MB prints 2.50.
    std::printf("ratio tree-peak-memory/body: %.2f\n", treePeak / bodyBytes);
    std::printf("ratio pugixml-peak-memory/body: %.2f\n", pugiPeak / bodyBytes);
    // Releases libxml2's global state, so it has to follow the last use of that library.
    xmlCleanupParser();
    return 0;
}
