// Bodies shaped to make the reader slow: names chosen to share the slots of
// an unkeyed hash, and single constructs far longer than the pieces a body
// arrives in. Each is timed against a body of the same size and an ordinary
// shape in the same run, in the processor time of the test's own thread, so
// that other programs on a busy machine do not weigh on one side; only the
// ratio is checked, and generously.
#include "tests/xml/TreeDump.h"
#include "xml/ZynXML.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <time.h>

namespace zyn {
namespace {

// The processor time this thread spends in Run: what the reader does, not
// how long other programs on a busy machine keep it waiting.
double Seconds(const std::function<void()>& Run) {
    const auto now = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const double start = now();
    Run();
    return now() - start;
}

// The best time of each of two runs, taken in alternating rounds so that a
// busy machine weighs on both alike; returns First / Second.
double BestRatio(const std::function<void()>& First, const std::function<void()>& Second,
                 int Rounds = 5) {
    double first = 1e30, second = 1e30;
    for (int i = 0; i < Rounds; ++i) {
        first = std::min(first, Seconds(First));
        second = std::min(second, Seconds(Second));
    }
    return first / std::max(second, 1e-9);
}

// ---- names that collide

// A multiply-xorshift hash with a fixed seed, of the shape an unkeyed name
// table uses, and its inverse for 8-byte names.
constexpr std::uint64_t Mul = 0xbf58476d1ce4e5b9ull;
constexpr std::uint64_t Seed = 0x9E3779B97F4A7C15ull ^ 8;

std::uint64_t InverseOfOdd(std::uint64_t A) {
    std::uint64_t x = A; // Newton's iteration doubles the correct low bits
    for (int i = 0; i < 6; ++i)
        x *= 2 - A * x;
    return x;
}

std::uint64_t UnMix(std::uint64_t H) {
    const std::uint64_t y = H ^ (H >> 31) ^ (H >> 62);
    return y * InverseOfOdd(Mul);
}

// Bytes a name may hold as this table writes it: no blank, none that ends a
// tag or turns it into another construct.
bool NameByte(unsigned char C) {
    return C > 32 && !std::strchr("<>/?!&=\"'", C);
}

// Count distinct 8-byte names whose unkeyed hashes agree in their low 32
// bits, so that they all start at one slot of any table up to 2^32 slots.
std::vector<std::string> CollidingNames(std::size_t Count) {
    std::vector<std::string> names;
    for (std::uint64_t k = 1; names.size() < Count; ++k) {
        const std::uint64_t word = UnMix(k << 32) ^ Seed;
        std::string name(8, ' ');
        std::memcpy(name.data(), &word, 8);
        if (std::all_of(name.begin(), name.end(), [](char c) { return NameByte(c); }))
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> RandomNames(std::size_t Count) {
    std::mt19937_64 rng(14);
    std::vector<std::string> names;
    while (names.size() < Count) {
        std::string name;
        while (name.size() < 8) {
            const auto c = static_cast<unsigned char>(rng());
            if (NameByte(c))
                name.push_back(static_cast<char>(c));
        }
        names.push_back(name);
    }
    return names;
}

std::string EmptyElements(const std::vector<std::string>& Names) {
    std::string body = "<r>";
    for (const std::string& n : Names)
        body += "<" + n + "/>";
    return body + "</r>";
}

TEST(XmlHostileBodies, NamesSharingTheSlotsOfAnUnkeyedHashReadInLinearTime) {
    constexpr std::size_t Count = 60000;
    TMemoryStream colliding(EmptyElements(CollidingNames(Count)));
    TMemoryStream ordinary(EmptyElements(RandomNames(Count)));
    ASSERT_EQ(colliding.Size(), ordinary.Size());
    TZynXMLReader reader;
    auto load = [&reader](TMemoryStream& S) {
        return [&reader, &S] {
            S.SetPosition(0);
            reader.LoadFromStream(S);
        };
    };
    const double ratio = BestRatio(load(colliding), load(ordinary));
    ASSERT_EQ(reader.FRoot->FChildren.Items(0)->FChildren.Count(), static_cast<int>(Count));
    EXPECT_LT(ratio, 4.0) << "colliding names / random names";
}

// ---- one long construct, arriving in pieces

// Read again from its start with every piece, a construct would cost its
// length squared over the piece size. The pieces are smaller where storing
// the construct costs more than looking for its end, so that a fault shows
// in either kind.
struct TLongCase {
    const char* What;
    std::string Head;
    char Fill;
    std::string Tail;
    std::size_t Piece;
};

TEST(XmlHostileBodies, OneLongConstructReadWhileArrivingCostsAboutAWholeLoad) {
    constexpr std::size_t Long = 8 * 1024 * 1024;
    constexpr std::size_t Stored = 512, Skipped = 32 * 1024;
    const TLongCase cases[] = {
        {"text", "<r><D:href>", 'a', "</D:href></r>", Stored},
        {"text of line breaks", "<r><D:href>x", '\n', "y</D:href></r>", Stored},
        {"tag name", "<r><", 'n', "/><e/></r>", Stored},
        {"attribute value", "<r><e a=\"", 'v', "\"/><f/></r>", Stored},
        {"attribute value after a line break", "<r><e\na='", 'v', "'/><f/></r>", Stored},
        {"processing instruction", "<?pi ", 'p', "?><r/>", Stored},
        {"line breaks after <", "<r><", '\r', "e/><f/></r>", Skipped},
        {"end tag", "<r><e>t</", 'e', "><f/></r>", Skipped},
        {"comment", "<r><!--", 'c', "--><f/></r>", Skipped},
        {"comment of dashes", "<r><!--", '-', "><f/></r>", Skipped},
        {"CDATA section", "<r><![CDATA[", 'd', "]]><f/></r>", Skipped},
        {"line breaks after <!", "<r><!", '\n', "-- c --><f/></r>", Skipped},
        {"document type", "<!DOCTYPE r [", 'x', "><r/>", Skipped},
    };
    TZynXMLReader whole, appended;
    for (const TLongCase& c : cases) {
        const std::string body = c.Head + std::string(Long, c.Fill) + c.Tail;
        TMemoryStream stream(body);
        auto loadWhole = [&] {
            stream.SetPosition(0);
            whole.LoadFromStream(stream);
        };
        // The body grows in one block, as an answer does in its buffer.
        auto readAppended = [&] {
            appended.BeginAppended();
            for (std::size_t at = c.Piece; at < body.size(); at += c.Piece)
                appended.ReadAppended(body.data(), at);
            appended.EndAppended(body.data(), body.size());
        };
        const double ratio = BestRatio(readAppended, loadWhole, 3);
        ASSERT_EQ(xmltest::ExactTree(*appended.FRoot), xmltest::ExactTree(*whole.FRoot)) << c.What;
        EXPECT_LT(ratio, 4.0) << c.What << ": read while arriving / whole";
    }
}

} // namespace
} // namespace zyn
