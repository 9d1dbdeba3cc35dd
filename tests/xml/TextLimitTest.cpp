// A name or text longer than a tree can hold is refused with a clear error,
// never cut: a cut name once had its upper-case copy made over the uncut
// length, past the end of its storage. The limit is lowered here so that
// small bodies take the same path as texts of 4 GiB.
#include "platform/Errors.h"
#include "tests/xml/TreeDump.h"
#include "xml/XmlLimits.h"
#include "xml/ZynXML.h"

#include <gtest/gtest.h>

#include <string>

namespace zyn {
namespace {

constexpr std::size_t Limit = 64;

class XmlTextLimit : public ::testing::Test {
protected:
    void SetUp() override { xml::SetTextSizeLimit(Limit); }
    void TearDown() override { xml::SetTextSizeLimit(xml::MaxTextSize); }
};

std::string Bytes(std::size_t N, char C = 'a') {
    return std::string(N, C);
}

struct TLimitCase {
    const char* What;
    std::string Body;
};

TEST_F(XmlTextLimit, ALongerNameOrTextIsRefusedWholeOrAppended) {
    const TLimitCase cases[] = {
        {"name", "<r><" + Bytes(Limit + 1) + "/></r>"},
        {"name after a line break", "<r><\n" + Bytes(Limit + 1) + "/></r>"},
        {"text", "<r>" + Bytes(Limit + 1) + "</r>"},
        {"text at the end", "<r>" + Bytes(Limit + 1)},
        {"attribute value", "<r a=\"" + Bytes(Limit) + "\"/>"},
        {"attribute entries together", "<r a=\"" + Bytes(30) + "\" b=\"" + Bytes(30) + "\"/>"},
    };
    for (const TLimitCase& c : cases) {
        TZynXMLReader reader;
        TMemoryStream stream(c.Body);
        try {
            reader.LoadFromStream(stream);
            ADD_FAILURE() << c.What << ": no error";
        } catch (const EProtocolError& e) {
            EXPECT_STREQ(e.what(), "XML name or text longer than 64 bytes") << c.What;
        }
        reader.BeginAppended();
        EXPECT_THROW(
            {
                for (std::size_t at = 1; at < c.Body.size(); ++at)
                    reader.ReadAppended(c.Body.data(), at);
                reader.EndAppended(c.Body.data(), c.Body.size());
            },
            EProtocolError)
            << c.What;
        // The reader stays usable.
        TMemoryStream next(std::string("<a><b>x</b></a>"));
        reader.LoadFromStream(next);
        EXPECT_EQ(xmltest::DumpTree(*reader.FRoot), "(root)\n  a\n    b = \"x\"\n") << c.What;
    }
}

TEST_F(XmlTextLimit, NamesAndTextsUpToTheLimitAreKeptWhole) {
    const std::string name = Bytes(Limit, 'n');
    // Line breaks go before the text is held to the limit.
    const std::string text = Bytes(Limit / 2, 't') + "\r\n" + Bytes(Limit / 2, 't');
    TZynXMLReader reader;
    TMemoryStream stream("<r><" + name + " a=\"" + Bytes(Limit - 2, 'v') + "\">" + text + "</" +
                         name + "><z>s</z></r>");
    reader.LoadFromStream(stream);
    const TZynXMLNode* r = reader.FRoot->FChildren.Items(0);
    ASSERT_EQ(r->FChildren.Count(), 2);
    const TZynXMLNode* e = r->FChildren.Items(0);
    EXPECT_EQ(e->FName.view(), name);
    EXPECT_EQ(e->FUpperName.view(), Bytes(Limit, 'N'));
    EXPECT_EQ(e->FAttributes.view(), "a=" + Bytes(Limit - 2, 'v'));
    EXPECT_EQ(e->FValue.view(), Bytes(Limit, 't'));
    EXPECT_EQ(r->FChildren.Items(1)->Describe(), "[z] Attributes () Value (s)");
}

} // namespace
} // namespace zyn
