// Character and entity references in values and attribute values: the five
// predefined entities and numeric references are decoded (UTF-8); whatever
// is no valid reference stays exactly as written.
#include "tests/xml/TreeDump.h"
#include "xml/ZynXML.h"

#include <gtest/gtest.h>

#include <string>

namespace zyn {
namespace {

struct TCase {
    const char* Written;
    const char* Decoded;
};

const TCase Cases[] = {
    {"/dav/x&amp;y.txt", "/dav/x&y.txt"},
    {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
    {"&#65;&#x41;&#0065;&#x0041;&#xa;", "AAAA\n"},
    {"caf&#233; caf&#xE9;", "caf\xC3\xA9 caf\xC3\xA9"},
    {"&#x7F;&#x80;&#x7FF;&#x800;", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
    {"&#x20AC;&#xFFFF;", "\xE2\x82\xAC\xEF\xBF\xBF"},
    {"&#x10000;&#128512;&#x10FFFF;", "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
    // Not decoded: 0, surrogates, beyond U+10FFFF, overflowing numbers.
    {"&#0;&#x0;&#00;", "&#0;&#x0;&#00;"},
    {"&#xD800;&#xDFFF;&#55296;&#57343;", "&#xD800;&#xDFFF;&#55296;&#57343;"},
    {"&#x110000;&#1114112;", "&#x110000;&#1114112;"},
    {"&#99999999999999999999;&#xFFFFFFFFF41;", "&#99999999999999999999;&#xFFFFFFFFF41;"},
    // Not decoded: malformed or unknown.
    {"&#;&#x;&#X41;&#65&#6 5;&#x4G;&#-1;", "&#;&#x;&#X41;&#65&#6 5;&#x4G;&#-1;"},
    {"&lt &LT; &Amp; &nbsp; &unknown; &;", "&lt &LT; &Amp; &nbsp; &unknown; &;"},
    {"a & b &", "a & b &"},
    // One pass: a decoded "&" never starts another reference.
    {"&amp;amp; &#38;lt; &&amp; &amp&amp;", "&amp; &lt; && &amp&"},
    // Decoding follows the trimming, so written blanks stay.
    {"&#32;x&#x9;", " x\t"},
};

TEST(XmlReferences, InValues) {
    for (const TCase& c : Cases) {
        TZynXMLReader reader;
        TMemoryStream s("<v>" + std::string(c.Written) + "</v>");
        reader.LoadFromStream(s);
        ASSERT_EQ(reader.FRoot->FChildren.Count(), 1);
        EXPECT_EQ(reader.FRoot->FChildren.Items(0)->FValue, c.Decoded) << c.Written;
    }
}

TEST(XmlReferences, InAttributeValuesReadAndParsed) {
    for (const TCase& c : Cases) {
        const std::string expected = std::string("a=") + c.Decoded;
        // The reader's own path for tags, and ParseTag called directly.
        TZynXMLReader reader;
        const std::string tag = "<v a=\"" + std::string(c.Written) + "\"/>";
        TMemoryStream s(tag);
        reader.LoadFromStream(s);
        ASSERT_EQ(reader.FRoot->FChildren.Count(), 1);
        EXPECT_EQ(reader.FRoot->FChildren.Items(0)->FAttributes, expected) << c.Written;
        TZynXMLNode n;
        n.ParseTag(tag);
        EXPECT_EQ(n.FAttributes, expected) << c.Written;
    }
}

TEST(XmlReferences, NamesAndSkippedConstructsStayAsWritten) {
    TZynXMLReader reader;
    TMemoryStream s("<a&amp;b x&lt;=\"&lt;\"><!-- &amp; --><![CDATA[&amp;]]>t&amp;</a&amp;b>");
    reader.LoadFromStream(s);
    EXPECT_EQ(xmltest::DumpTree(*reader.FRoot), "(root)\n  a&amp;b [x&lt;=<] = \"t&\"\n");
}

} // namespace
} // namespace zyn
