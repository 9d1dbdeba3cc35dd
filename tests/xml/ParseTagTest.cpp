// One tag into name, attribute entries and self-closed flag.
#include "xml/ZynXML.h"

#include <gtest/gtest.h>

namespace zyn {
namespace {

struct TTagCase {
    const char* Tag;
    const char* Name;
    bool SelfClosed;
    const char* Attributes; // entries joined by CR
};

TEST(XmlParseTag, Table) {
    const TTagCase cases[] = {
        // The declaration that opens the request bodies.
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "?xml", true, "version=1.0\rencoding=utf-8"},
        {"<D:collection/>", "D:collection", true, ""},
        {"<D:href>", "D:href", false, ""},
        {"<?pi?>", "?pi", true, ""},
        // Only a space ends the name: a tab stays in it, attribute and all.
        {"<a\tb=\"1\">", "a\tb=\"1\"", false, ""},
        {"<a\tb=\"1\"/>", "a\tb=\"1\"", true, ""},
        // A blank between "/" and ">" makes the tag an open one.
        {"<a / >", "a", false, ""},
        {"<a b=\"1\" c='2'>", "a", false, "b=1\rc=2"},
        {"<a  b=\"1\"   c=\"2\">", "a", false, "b=1\rc=2"},
        {"<a b=\"1\"\t c=\"2\">", "a", false, "b=1\rc=2"},
        {"<a b=\"1\"\tc=\"2\">", "a", false, "b=1\rc=2"},
        {"<a b=\"1\"/>", "a", true, "b=1"},
        // Real servers' start tags.
        {"<D:response xmlns:lp1=\"DAV:\" xmlns:lp2=\"http://apache.org/dav/props/\">", "D:response",
         false, "xmlns:lp1=DAV:\rxmlns:lp2=http://apache.org/dav/props/"},
        {"<D:getlastmodified ns0:dt=\"dateTime.rfc1123\">", "D:getlastmodified", false,
         "ns0:dt=dateTime.rfc1123"},
        {"<D:collection xmlns:D=\"DAV:\"/>", "D:collection", true, "xmlns:D=DAV:"},
        // Odd shapes: an empty or blank name, nothing after "<".
        {"< a>", "", false, ""},
        {"<>", "", false, ""},
        {"<x", "", false, ""},
    };
    for (const TTagCase& c : cases) {
        TZynXMLNode n;
        n.ParseTag(c.Tag);
        EXPECT_EQ(n.FName, c.Name) << c.Tag;
        EXPECT_EQ(n.FSelfClosed, c.SelfClosed) << c.Tag;
        EXPECT_EQ(n.FAttributes, c.Attributes) << c.Tag;
    }
}

TEST(XmlParseTag, AnyTextIsAccepted) {
    for (const char* t : {"", "<", ">", "/>", "?>", "<  ", " ", "\"", "<a b='>"}) {
        TZynXMLNode n;
        n.ParseTag(t);
        n.ParseAttributes(t);
    }
}

struct TAttrCase {
    const char* Text;
    const char* Entries;
};

TEST(XmlParseAttributes, Table) {
    const TAttrCase cases[] = {
        {"a=\"1\">", "a=1"},
        // Each quote may hold the other; "=" and spaces belong to the value.
        {"b=\"it's\">", "b=it's"},
        {"b='say \"hi\"'>", "b=say \"hi\""},
        {"b=\"x=y z\">", "b=x=y z"},
        // The whole entry is trimmed, not the value alone.
        {"b=\"  1  \">", "b=  1"},
        {"b=\"\">", "b="},
        {"\"\">", ""},
        {"\"  v\">", "v"},
        // An unterminated value yields no entry.
        {"a=\"1\" b=\"open>", "a=1"},
        {"b='open\">", ""},
        // An unquoted value joins the next quoted one, or is lost.
        {"a=1 b=\"2\">", "a=1 b=2"},
        {"a=1>", ""},
        {"a=1 b=2 c=\"3\" d=4>", "a=1 b=2 c=3"},
        // A space before "=" starts the name anew.
        {"b = \"1\">", "=1"},
        // A value without a name after the first entry: the "=" seen earlier
        // lies before the new name, so no name part.
        {"a=\"1\" \"2\">", "a=1\r2"},
        // References in values are decoded; names stay as written.
        {"href=\"/dav/x&amp;y.txt\" n&amp;=\"&lt;&#65;&#x42;&gt;\">",
         "href=/dav/x&y.txt\rn&amp;=<AB>"},
    };
    for (const TAttrCase& c : cases) {
        TZynXMLNode n;
        n.ParseAttributes(c.Text);
        EXPECT_EQ(n.FAttributes, c.Entries) << c.Text;
    }
}

TEST(XmlParseAttributes, AppendsToWhatIsThere) {
    TZynXMLNode n;
    n.ParseTag("<a x=\"1\">");
    n.ParseAttributes("y=\"2\" z=1>");
    EXPECT_EQ(n.FAttributes, "x=1\ry=2");
    n.ParseTag("<b w='3'/>"); // a second tag renames and appends
    EXPECT_EQ(n.FName, "b");
    EXPECT_EQ(n.FUpperName, "B");
    EXPECT_TRUE(n.FSelfClosed);
    EXPECT_EQ(n.FAttributes, "x=1\ry=2\rw=3");
}

} // namespace
} // namespace zyn
