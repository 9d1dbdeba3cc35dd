// Reading a body while it is still arriving must build exactly the tree that
// reading the whole body at once builds, wherever the pieces end: inside a
// tag, a reference, a comment, a CR LF pair, or between constructs.
#include "tests/support/TestKit.h"
#include "tests/xml/TreeDump.h"
#include "xml/ZynXML.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zyn {
namespace {

using xmltest::ExactTree;

std::string Whole(const std::string& Body) {
    TZynXMLReader reader;
    TMemoryStream ms(Body);
    reader.LoadFromStream(ms);
    return ExactTree(*reader.FRoot);
}

// Appends Body to a growing block piece by piece, as an answer arrives, and
// lets the reader look after each piece; the block may move as it grows.
std::string Appended(TZynXMLReader& Reader, const std::string& Body,
                     const std::vector<std::size_t>& Cuts) {
    Reader.BeginAppended();
    std::string block;
    std::size_t done = 0;
    for (std::size_t cut : Cuts) {
        if (cut <= done || cut > Body.size())
            continue;
        block.append(Body, done, cut - done);
        block.shrink_to_fit(); // a fresh block each time: the memory moves
        done = cut;
        Reader.ReadAppended(block.data(), block.size());
    }
    block.append(Body, done, std::string::npos);
    Reader.EndAppended(block.data(), block.size());
    return ExactTree(*Reader.FRoot);
}

using test::SavedAnswer;

TEST(XmlAppendedReading, SavedListingsCutEverywhereGiveTheWholeTree) {
    for (const char* name : {"apache/listing.xml", "apache/locked.xml", "rclone/listing.xml",
                             "lighttpd/listing.xml", "nodedav/locked.xml"}) {
        const std::string body = SavedAnswer(name);
        ASSERT_FALSE(body.empty()) << name;
        const std::string want = Whole(body);
        TZynXMLReader reader; // reused, as the client reuses its reader
        for (std::size_t step : {1u, 2u, 3u, 7u, 64u, 1000u}) {
            std::vector<std::size_t> cuts;
            for (std::size_t at = step; at < body.size(); at += step)
                cuts.push_back(at);
            ASSERT_EQ(Appended(reader, body, cuts), want) << name << " in pieces of " << step;
        }
    }
}

TEST(XmlAppendedReading, RandomTextsCutAtRandomGiveTheWholeTree) {
    const char* tokens[] = {
        "<",   ">",   "/",   "!",    "-",    "[",     "]",      "?",  " ",    "\r",   "\n",
        "=",   "\"",  "'",   "a",    "D:",   "&amp;", "&#65;",  "&",  ";",    "<!--", "-->",
        "<![", "]]>", "<a>", "</a>", "<b/>", "x y",   "<?xml ", "?>", "b='1'"};
    std::mt19937 rng(1221);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(tokens) - 1);
    std::uniform_int_distribution<int> length(0, 80);
    TZynXMLReader reader;
    for (int round = 0; round < 5000; ++round) {
        std::string body;
        for (int n = length(rng); n > 0; --n)
            body += tokens[pick(rng)];
        std::vector<std::size_t> cuts;
        if (!body.empty()) {
            std::uniform_int_distribution<std::size_t> at(1, body.size());
            for (int k = 0; k < 6; ++k)
                cuts.push_back(at(rng));
            std::sort(cuts.begin(), cuts.end());
        }
        ASSERT_EQ(Appended(reader, body, cuts), Whole(body)) << body;
    }
}

TEST(XmlAppendedReading, AbandonedReadingLeavesAnEmptyTree) {
    TZynXMLReader reader;
    TMemoryStream ms(std::string("<a><b>x</b></a>"));
    reader.LoadFromStream(ms);
    reader.BeginAppended();
    const std::string part = "<D:multistatus><D:response><D:href>/dav/";
    reader.ReadAppended(part.data(), part.size());
    reader.AbandonAppended();
    EXPECT_EQ(reader.FRoot->FChildren.Count(), 0);
    // And the next reading starts clean.
    const std::string body = "<r><s>t</s></r>";
    EXPECT_EQ(Appended(reader, body, {3, 9}), Whole(body));
}

} // namespace
} // namespace zyn
