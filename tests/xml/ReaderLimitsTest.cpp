// The limits a reader may be given for its loads (a listing gives them):
// nesting and the memory of the tree. Past either a load stops with a clear
// error however the text arrives (whole, buffered, appended in pieces), the
// text before the first tag included, and the reader reads the next text
// whole. Without limits (the default) neither stops anything.
#include "platform/Errors.h"
#include "tests/xml/ReaderStreams.h"
#include "tests/xml/TreeDump.h"
#include "xml/ZynXML.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zyn {
namespace {

std::string Nested(int Levels) {
    std::string text = "before";
    for (int i = 0; i < Levels; ++i)
        text += "<e>";
    return text;
}

std::string Siblings(int Count) {
    std::string text = "before<r>";
    for (int i = 0; i < Count; ++i)
        text += "<s>t</s>";
    return text + "</r>";
}

// Loads Text the three ways; "" or the error of each.
std::vector<std::string> LoadAllWays(TZynXMLReader& Reader, const std::string& Text) {
    std::vector<std::string> errors;
    auto attempt = [&](const std::function<void()>& Load) {
        try {
            Load();
            errors.emplace_back();
        } catch (const EProtocolError& e) {
            errors.emplace_back(e.what());
            EXPECT_EQ(Reader.FRoot->FChildren.Count(), 0);
        }
        // The reader goes on, its tree whole.
        TMemoryStream next(std::string("<a><b>x</b></a>"));
        Reader.LoadFromStream(next);
        EXPECT_EQ(xmltest::DumpTree(*Reader.FRoot), "(root)\n  a\n    b = \"x\"\n");
    };
    attempt([&] {
        TMemoryStream s(Text);
        Reader.LoadFromStream(s);
    });
    attempt([&] {
        xmltest::TChunkStream s(Text, 1000);
        Reader.LoadFromStream(s);
    });
    attempt([&] {
        Reader.BeginAppended();
        for (std::size_t at = 4096; at < Text.size(); at += 4096)
            Reader.ReadAppended(Text.data(), at);
        Reader.EndAppended(Text.data(), Text.size());
    });
    return errors;
}

TEST(ReaderLimits, DepthAndTreeSizeStopALoadAndTheReaderGoesOn) {
    struct TCase {
        const char* Name;
        std::int64_t MaxDepth, MaxTreeBytes;
        std::string Text;
        std::string Error; // "" when it is read whole
    };
    const TCase cases[] = {
        {"at the depth", 100, 0, Nested(100), ""},
        {"one level deeper", 100, 0, Nested(101), "XML nesting deeper than 100 levels"},
        {"self-closed below the deepest", 100, 0, Nested(100) + "<x/>", ""},
        {"deep without a limit", 0, 0, Nested(200000), ""},
        {"tree within its limit", 0, 8 << 20, Siblings(20000), ""},
        {"tree past its limit", 0, 1 << 20, Siblings(50000), "XML tree larger than 1048576 bytes"},
        {"tree without a limit", 0, 0, Siblings(50000), ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TZynXMLReader reader;
        reader.FMaxDepth = c.MaxDepth;
        reader.FMaxTreeBytes = c.MaxTreeBytes;
        EXPECT_EQ(LoadAllWays(reader, c.Text),
                  (std::vector<std::string>{c.Error, c.Error, c.Error}));
    }
}

} // namespace
} // namespace zyn
