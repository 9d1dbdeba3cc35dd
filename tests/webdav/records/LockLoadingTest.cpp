// The lock kinds offered (supportedlock) and the active lock (lockdiscovery).
#include "ResponseTree.h"

#include <gtest/gtest.h>

#include <string>

namespace zyn {
namespace {

using test::TResponseTree;

// Feeds small hand-written supportedlock and lockdiscovery elements to the two lock loaders and
// compares the fields they fill with tables of expected values. Each snippet is wrapped in a
// parent that declares the D prefix, parsed by TResponseTree, and the tree's first element is
// handed to the loader. The two loaders differ in how they treat earlier contents:
// LoadFromSupportedLock clears its scopes on each call, while LoadFromLockDiscovery overwrites
// just what it finds. The expectations therefore depend on whether a lock object is fresh or
// reused.
const TLockScopes None{};
const TLockScopes Shared{lsShared};
const TLockScopes Exclusive{lsExclusive};
const TLockScopes Both{lsShared, lsExclusive};

// Puts the scope before the type, the order the plain cases share. Cases that need another order,
// or kinds at another level, spell out their XML by hand. The D prefix is left undeclared here, so
// the result parses properly just inside an element that declares it.
std::string Entry(const char* Scope, const char* Type) {
    return std::string("<D:lockentry><D:lockscope><D:") + Scope +
           "/></D:lockscope><D:locktype><D:" + Type + "/></D:locktype></D:lockentry>";
}

// Each row pairs the content of a supportedlock with the scopes expected for write and for read
// locks. Elements are matched together with their prefix, so the rows without one expect None even
// though their default namespace is the same DAV: one.
TEST(LoadFromSupportedLock, ScopesPerLockType) {
    struct {
        const char* Name;
        std::string Inner;
        // The order matters for the positional rows: write scopes first, then read scopes.
        TLockScopes Write, Read;
    } const cases[] = {
        {"exclusive and shared write", Entry("exclusive", "write") + Entry("shared", "write"), Both,
         None},
        {"exclusive write only", Entry("exclusive", "write"), Exclusive, None},
        {"shared write only", Entry("shared", "write"), Shared, None},
        {"no lock entry", "", None, None},
        // The indications carry over from the first entry to the second.
        {"exclusive write, then shared read", Entry("exclusive", "write") + Entry("shared", "read"),
         Both, Both},
        {"shared read, then exclusive write", Entry("shared", "read") + Entry("exclusive", "write"),
         Both, Both},
        {"type before scope",
         "<D:lockentry><D:locktype><D:write/></D:locktype><D:lockscope><D:exclusive/>"
         "</D:lockscope></D:lockentry>",
         Exclusive, None},
        {"entry on one line with declarations",
         "<D:lockentry xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope><D:locktype>"
         "<D:write/></D:locktype></D:lockentry>",
         Exclusive, None},
        {"other children passed over",
         "<D:other><D:lockscope><D:shared/></D:lockscope><D:locktype><D:read/></D:locktype>"
         "</D:other>" +
             Entry("exclusive", "write"),
         Exclusive, None},
        // Only the elements two levels below an entry name kinds.
        {"kinds directly in the entry", "<D:lockentry><D:exclusive/><D:write/></D:lockentry>", None,
         None},
        {"unprefixed entry",
         "<lockentry xmlns=\"DAV:\"><lockscope><exclusive/></lockscope><locktype><write/>"
         "</locktype></lockentry>",
         None, None},
        {"unprefixed kinds in a prefixed entry",
         "<D:lockentry><D:lockscope><exclusive/></D:lockscope><D:locktype><write/></D:locktype>"
         "</D:lockentry>",
         None, None},
    };
    // The rows share nothing, because both the tree and the lock are built anew in each round.
    for (const auto& c : cases) {
        // Declaring D on the wrapper lets the rows use the prefix freely. A row with an empty
        // Inner still gives a supportedlock element, so the loader runs and has to arrive at no
        // scopes at all.
        TResponseTree tree("<D:supportedlock xmlns:D=\"DAV:\">" + c.Inner + "</D:supportedlock>");
        // Stops before the dereference below if the text did not parse into an element.
        ASSERT_NE(tree.FirstElement(), nullptr);
        TSupportedLock lock;
        lock.LoadFromSupportedLock(*tree.FirstElement());
        EXPECT_EQ(lock.FWriteScopes.Bits(), c.Write.Bits()) << c.Name;
        EXPECT_EQ(lock.FReadScopes.Bits(), c.Read.Bits()) << c.Name;
    }
}

// Within one call the scopes and types seen so far carry over from entry to entry, and this checks
// that they do not carry over between calls. If shared and read survived the first load, the
// second would end with Both for write and for read, as in the row "shared read, then exclusive
// write" above.
TEST(LoadFromSupportedLock, EachCallStartsAfresh) {
    TSupportedLock lock;
    // Both trees are named variables, so the elements handed to the loader stay alive during the
    // calls.
    TResponseTree first("<D:supportedlock xmlns:D=\"DAV:\">" + Entry("shared", "read") +
                        "</D:supportedlock>");
    TResponseTree second("<D:supportedlock xmlns:D=\"DAV:\">" + Entry("exclusive", "write") +
                         "</D:supportedlock>");
    lock.LoadFromSupportedLock(*first.FirstElement());
    lock.LoadFromSupportedLock(*second.FirstElement());
    EXPECT_TRUE(lock.FWriteScopes == Exclusive);
    EXPECT_TRUE(lock.FReadScopes == None);
}

// What a lockdiscovery holding Inner gives; a field left out keeps the value
// of a lock entry that found nothing.
struct TLockCase {
    const char* Name;
    const char* Inner; // inside lockdiscovery
    // Stays ltNone when the first child of locktype is neither write nor read, or when there is no
    // locktype.
    TLockType Type = ltNone;
    // A fresh entry already holds lsShared, so rows with a shared scope leave this field out just
    // like rows with no scope.
    TLockScope Scope = lsShared;
    // One "name=value" line per element, each ended by \r. The owner's own text comes first under
    // the bare name "owner", whatever its prefix, and then its child elements with their prefixes
    // kept. So <D:href>h</D:href> followed by the text Alice gives "owner=Alice\rD:href=h\r",
    // although the text stands last in the XML.
    const char* Owner = "";
    // The text of the href inside locktoken. An href elsewhere, such as the one in lockroot, must
    // not end up here.
    const char* Token = "";
    // Kept as the text that was sent, like Timeout: "0" and "infinity" are not turned into
    // numbers.
    const char* Depth = "";
    const char* Timeout = "";
};

// Rows name just the fields that should differ from a fresh TLockEntry, so a field left out is an
// expectation too. In the row with two activelocks, Depth is left out because the depth stands in
// the second one, which must not fill gaps left by the first.
const TLockCase LockCases[] = {
    {.Name = "no lock, self-closed", .Inner = ""},
    {.Name = "exclusive write lock as Apache sends it",
     .Inner = R"(
<D:activelock>
<D:locktype><D:write/></D:locktype>
<D:lockscope><D:exclusive/></D:lockscope>
<D:depth>infinity</D:depth>
<ns0:owner xmlns:ns0="DAV:">My Lock</ns0:owner>
<D:timeout>Infinite</D:timeout>
<D:locktoken>
<D:href>opaquelocktoken:a1b2c3d4-0000-1111-2222-333344445555</D:href>
</D:locktoken>
</D:activelock>
)",
     .Type = ltWrite,
     .Scope = lsExclusive,
     .Owner = "owner=My Lock\r",
     .Token = "opaquelocktoken:a1b2c3d4-0000-1111-2222-333344445555",
     .Depth = "infinity",
     .Timeout = "Infinite"},
    {.Name = "shared lock found through :SHARE",
     .Inner =
         "<D:activelock><D:lockscope><D:shared/></D:lockscope><D:locktype><D:write/></D:locktype>"
         "</D:activelock>",
     .Type = ltWrite},
    {.Name = "read lock",
     .Inner = "<D:activelock><D:locktype><D:read/></D:locktype><D:lockscope><D:exclusive/>"
              "</D:lockscope></D:activelock>",
     .Type = ltRead,
     .Scope = lsExclusive},
    {.Name = "locktype with neither write nor read",
     .Inner = "<D:activelock><D:locktype><D:other/></D:locktype></D:activelock>"},
    {.Name = "owner as an href element",
     .Inner = "<D:activelock><D:owner><D:href>mailto:alice@example.org</D:href></D:owner>"
              "</D:activelock>",
     .Owner = "owner=\rD:href=mailto:alice@example.org\r"},
    {.Name = "owner with two elements, then text",
     .Inner = "<D:activelock><D:owner><D:href>h</D:href><x:note xmlns:x=\"urn:x\">n</x:note>"
              "Alice</D:owner></D:activelock>",
     .Owner = "owner=Alice\rD:href=h\rx:note=n\r"},
    {.Name = "empty owner",
     .Inner = "<D:activelock><D:owner></D:owner><D:depth>0</D:depth></D:activelock>",
     .Owner = "owner=\r",
     .Depth = "0"},
    {.Name = "a later owner replaces the earlier",
     .Inner = "<D:activelock><D:owner>one</D:owner><D:owner>two</D:owner></D:activelock>",
     .Owner = "owner=two\r"},
    {.Name = "only the first of two activelocks",
     .Inner =
         "<D:activelock><D:locktype><D:write/></D:locktype><D:lockscope><D:shared/></D:lockscope>"
         "<D:owner>first</D:owner><D:locktoken><D:href>urn:uuid:1</D:href></D:locktoken>"
         "<D:timeout>Second-600</D:timeout></D:activelock>"
         "<D:activelock><D:locktype><D:read/></D:locktype><D:lockscope><D:exclusive/>"
         "</D:lockscope><D:owner>second</D:owner><D:locktoken><D:href>urn:uuid:2</D:href>"
         "</D:locktoken><D:depth>0</D:depth></D:activelock>",
     .Type = ltWrite,
     .Owner = "owner=first\r",
     .Token = "urn:uuid:1",
     .Timeout = "Second-600"},
    {.Name = "lockroot's href is no token",
     .Inner = "<D:activelock><D:lockroot><D:href>/dav/a%20b.txt</D:href></D:lockroot><D:locktoken>"
              "<D:href>urn:uuid:9</D:href></D:locktoken></D:activelock>",
     .Token = "urn:uuid:9"},
    // The searches inside a child test its first child only.
    {.Name = "kind as second child",
     .Inner =
         "<D:activelock><D:locktype><D:x/><D:write/></D:locktype><D:lockscope><D:x/><D:exclusive/>"
         "</D:lockscope><D:locktoken><D:x/><D:href>urn:uuid:3</D:href></D:locktoken>"
         "</D:activelock>"},
    {.Name = "unprefixed kinds (no namespace at all)",
     .Inner =
         "<D:activelock><D:locktype><write/></D:locktype><D:lockscope><exclusive/></D:lockscope>"
         "</D:activelock>"},
    {.Name = "unprefixed activelock",
     .Inner =
         "<activelock xmlns=\"DAV:\"><locktype><write/></locktype><depth>0</depth></activelock>"},
};

TEST(LoadFromLockDiscovery, ReadsTheFirstActiveLock) {
    for (const TLockCase& c : LockCases) {
        // The explicit std::string is needed because two character pointers cannot be joined with
        // +.
        TResponseTree tree(std::string("<D:lockdiscovery xmlns:D=\"DAV:\">") + c.Inner +
                           "</D:lockdiscovery>");
        ASSERT_NE(tree.FirstElement(), nullptr);
        // A new entry per row, since values the loader does not find would otherwise stay from the
        // row before and break the defaults in TLockCase.
        TLockEntry lock;
        lock.LoadFromLockDiscovery(*tree.FirstElement());
        EXPECT_EQ(lock.FLockType, c.Type) << c.Name;
        EXPECT_EQ(lock.FLockScope, c.Scope) << c.Name;
        EXPECT_EQ(lock.FOwner, c.Owner) << c.Name;
        EXPECT_EQ(lock.FLockToken, c.Token) << c.Name;
        EXPECT_EQ(lock.FDepth, c.Depth) << c.Name;
        EXPECT_EQ(lock.FTimeout, c.Timeout) << c.Name;
    }
}

// The starting values differ from those of a fresh entry, so a loader that reset its fields first
// would be noticed.
TEST(LoadFromLockDiscovery, MissingElementsKeepEarlierValues) {
    TLockEntry lock;
    lock.FLockType = ltRead;
    lock.FLockScope = lsExclusive;
    lock.FOwner = "o";
    lock.FLockToken = "t";
    // First case: no activelock at all.
    TResponseTree none("<D:lockdiscovery xmlns:D=\"DAV:\"/>");
    lock.LoadFromLockDiscovery(*none.FirstElement());
    // Second case: an activelock whose locktype, lockscope and locktoken are present but have no
    // children. The owner element is left out on purpose, as an empty one would store "owner=\r".
    TResponseTree empty("<D:lockdiscovery xmlns:D=\"DAV:\"><D:activelock><D:locktype/>"
                        "<D:lockscope/><D:locktoken/></D:activelock></D:lockdiscovery>");
    lock.LoadFromLockDiscovery(*empty.FirstElement());
    // Checked once after both loads, which is enough because a reset in either of them would still
    // show here.
    EXPECT_EQ(lock.FLockType, ltRead);
    EXPECT_EQ(lock.FLockScope, lsExclusive);
    EXPECT_EQ(lock.FOwner, "o");
    EXPECT_EQ(lock.FLockToken, "t");
}

} // namespace
} // namespace zyn
