// Records from 207 answers saved from real servers: every field of Apache's
// listing and locked listing, and the names, kinds, sizes and locks that
// each of the five servers reports for the same sample tree.
#include "ResponseTree.h"
#include "tests/support/TimeZone.h"
#include "platform/UrlCode.h"
#include "tests/support/TestKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace zyn {
namespace {

using test::Hour;
using test::Minute;
using test::Second;
using test::TResponseTree;
using test::TScopedTimeZone;

// Runs saved 207 answers through the parser and the record loader and compares the records with
// fixed tables. The Apache answers are checked in listing order and nearly field by field, while
// the answers of all servers are checked by name, because order, escaping and href form may differ
// between them. Values that change with each saving run, such as creation dates and lock tokens,
// are read from the answer's own text by small helpers here and compared with what the loader
// stored. Loading happens under a fixed UTC zone, since the records hold local times.
std::string ReadFixture(const std::string& Server, const std::string& File) {
    return test::SavedAnswer(Server + "/" + File);
}

// The file times of the sample tree: Mon, 21 Dec 2026 07:20:10 GMT.
constexpr double SampleModified = 46377 + 7 * Hour + 20 * Minute + 10 * Second;

// An ISO 8601 UTC text as a date-time, by the C library (as a cross-check).
double IsoByCLibrary(const std::string& Text) {
    // Zeroed so that the fields sscanf does not fill, such as tm_isdst, have a defined value.
    std::tm t{};
    // All six numbers must convert. Otherwise the result is -100, far from both a real date and
    // the 0 that an unreadable ISO date gives, so the comparison in the caller fails.
    if (std::sscanf(Text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec) != 6)
        return -100;
    // struct tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // timegm reads the fields as UTC, whatever the local zone. The cast comes before the division,
    // or the time of day would be lost. 1970-01-01 is day 25569, so 2026-12-21, 20808 days later,
    // is day 46377, the number used in SampleModified.
    return static_cast<double>(timegm(&t)) / 86400.0 + 25569;
}

// The text of the first element named Text below Node.
std::string TextOf(const TZynXMLNode& Node, const char* Text) {
    // Matching a part of the name without regard to case lets ":CREATIONDATE" find
    // lp1:creationdate, whichever prefix the server chose.
    const TZynXMLNode* n = Node.FindNode(Text, {foSubstring, foUpperCase}, 10);
    // A missing element gives a text that IsoByCLibrary cannot read, so it ends as a failed
    // comparison and not as a null dereference.
    return n == nullptr ? std::string("(none)") : n->FValue.str();
}

// The one lock token written in an answer.
std::string TokenIn(const std::string& Xml) {
    // Finds the first token in the raw XML without the parser, so the expected value does not
    // depend on the code being checked.
    const std::size_t start = Xml.find("opaquelocktoken:");
    if (start == std::string::npos)
        return "(none)";
    // The token runs up to the next "<", which opens the closing tag of its href.
    return Xml.substr(start, Xml.find('<', start) - start);
}

// Expected values for one response of Apache's listing. The same rows serve the locked listing,
// where just the lock of one file differs.
struct TApacheRecord {
    const char* HRef;
    const char* Name;
    // -1 for collections, the value a record keeps when no length was reported. 64 bits are needed
    // because big.bin, with 3221225472 bytes, exceeds the 32-bit maximum of 2147483647.
    std::int64_t Length;
    const char* ContentType;
    // The quotes belong to the value and are kept by the loader.
    const char* ETag;
    bool Collection;
};

// In the order Apache lists them.
const TApacheRecord ApacheListing[] = {
    {"/dav/", ".", -1, "httpd/unix-directory", "\"1000-6631fb01b9e80\"", true},
    {"/dav/caf%c3%a9.txt", "caf\xc3\xa9.txt", 28, "text/plain", "\"1c-6631fb01b9e80\"", false},
    {"/dav/x&y.txt", "x&y.txt", 37, "text/plain", "\"25-6631fb01b9e80\"", false},
    {"/dav/a%20b.txt", "a b.txt", 32, "text/plain", "\"20-6631fb01b9e80\"", false},
    {"/dav/empty.txt", "empty.txt", 0, "text/plain", "\"0-6631fb01b9e80\"", false},
    {"/dav/sub/", "sub", -1, "httpd/unix-directory", "\"1000-6631fb01b9e80\"", true},
    {"/dav/a+b.txt", "a+b.txt", 36, "text/plain", "\"24-6631fb01b9e80\"", false},
    {"/dav/big.bin", "big.bin", 3221225472LL, "application/octet-stream",
     "\"c0000000-6631fb01b9e80\"", false},
};

// Locked says whether a lock is expected on a%20b.txt. The fatal assertions leave just this
// function, which must return void for them to compile.
void CheckApacheListing(const std::string& File, bool Locked) {
    // With the zone at UTC, local times equal the UTC values in the tables.
    TScopedTimeZone tz("UTC0");
    const std::string xml = ReadFixture("apache", File);
    ASSERT_FALSE(xml.empty()) << File;
    TResponseTree tree(xml);
    // The raw elements are kept beside the records, so that responses[i] is the source of
    // records[i] and its creation date can be read again below.
    const auto responses = tree.Responses();
    const auto records = tree.Load("127.0.0.1", "/dav/");
    // Fatal, because the loop indexes ApacheListing by the number of records.
    ASSERT_EQ(records.size(), std::size(ApacheListing)) << File;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TResource& r = *records[i];
        const TApacheRecord& e = ApacheListing[i];
        SCOPED_TRACE(File + " " + e.HRef);
        EXPECT_EQ(r.FHRef, e.HRef);
        EXPECT_EQ(r.FPath, e.HRef); // Apache sends paths, never absolute URIs
        EXPECT_EQ(r.FName, e.Name);
        EXPECT_EQ(r.FListIndex, static_cast<std::int32_t>(i));
        EXPECT_EQ(r.FStatus, "HTTP/1.1 200 OK");
        EXPECT_TRUE(IsStatusOK(r));
        EXPECT_EQ(StatusText(r), "OK");
        EXPECT_EQ(r.FDisplayName, "");
        EXPECT_EQ(r.FContentLength, e.Length);
        EXPECT_EQ(r.FContentType, e.ContentType);
        EXPECT_EQ(r.FETag, e.ETag);
        EXPECT_EQ(r.FIsHidden, -1);
        // A plain file gives -1 and not 0, because its empty resourcetype leaves the flag unset.
        EXPECT_EQ(r.FIsCollection, e.Collection ? 1 : -1);
        EXPECT_EQ(IsDirectory(r), e.Collection);
        // The unit is days, so the tolerance of 1e-8 is just under a millisecond and an error of
        // one second would fail.
        EXPECT_NEAR(r.FLastModified, SampleModified, 1e-8);
        // The creation date is the inode's change time of the saving run.
        const std::string created = TextOf(*responses[i], ":CREATIONDATE");
        EXPECT_NEAR(r.FCreationDate, IsoByCLibrary(created), 1e-8) << created;
        EXPECT_GT(r.FCreationDate, 40000);
        EXPECT_EQ(r.FSupportedLock.FWriteScopes.Bits(),
                  TLockScopes({lsShared, lsExclusive}).Bits());
        // A fresh record holds both scopes for read as well, so an empty set shows that the
        // supportedlock element was really loaded.
        EXPECT_TRUE(r.FSupportedLock.FReadScopes.Empty());

        const TLockEntry& lock = r.FLockEntry;
        // Compared as strings, since == on the character pointers would compare addresses.
        if (Locked && std::string(e.HRef) == "/dav/a%20b.txt") {
            EXPECT_EQ(lock.FLockType, ltWrite);
            EXPECT_EQ(lock.FLockScope, lsExclusive);
            EXPECT_EQ(lock.FOwner, "owner=My Lock\r");
            EXPECT_EQ(lock.FDepth, "infinity");
            EXPECT_EQ(lock.FTimeout, "Infinite");
            EXPECT_EQ(lock.FLockToken, TokenIn(xml));
            EXPECT_TRUE(lock.FLockToken.starts_with("opaquelocktoken:")) << lock.FLockToken;
            // 16 characters for "opaquelocktoken:" and 36 for the UUID after it.
            EXPECT_EQ(lock.FLockToken.size(), 16u + 36u) << lock.FLockToken;
        } else {
            // Other records, and all those of the unlocked listing, must still have the values of
            // a fresh lock entry, so a lock cannot spill over to a neighbour.
            EXPECT_EQ(lock.FLockType, ltNone);
            EXPECT_EQ(lock.FLockScope, lsShared);
            EXPECT_EQ(lock.FOwner, "");
            EXPECT_EQ(lock.FLockToken, "");
            EXPECT_EQ(lock.FDepth, "");
            EXPECT_EQ(lock.FTimeout, "");
        }
    }
}

TEST(ApacheAnswers, ListingRecords) {
    CheckApacheListing("listing.xml", false);
}
TEST(ApacheAnswers, LockedListingRecords) {
    CheckApacheListing("locked.xml", true);
}

// What every server reports of the sample tree.
struct TSampleEntry {
    // The decoded name as the record holds it; "." stands for the listed collection itself.
    const char* Name;
    bool Collection;
    std::int64_t Length; // files only
};

// The order is free here, because the records are looked up by name.
const TSampleEntry SampleTree[] = {
    {".", true, 0},          {"sub", true, 0},
    {"a b.txt", false, 32},  {"a+b.txt", false, 36},
    {"x&y.txt", false, 37},  {"caf\xc3\xa9.txt", false, 28},
    {"empty.txt", false, 0}, {"big.bin", false, 3221225472LL},
};

// Also serves as the list of servers to check, so a server without a lock still needs its row.
struct TServerLock {
    const char* Server;
    // nullptr means that no lock is expected even in locked.xml. An empty string is different: the
    // lock is there, but its owner was not reported.
    const char* Owner;
    const char* Depth;
    // Just the beginning, since the rest of a token is not fixed in this table.
    const char* TokenStart;
};

// The lock of a b.txt as each server reports it (rclone reports none).
const TServerLock ServerLocks[] = {
    {"apache", "owner=My Lock\r", "infinity", "opaquelocktoken:"},
    {"lighttpd", "owner=\r", "0", "urn:uuid:"},
    {"nginx", "", "infinity", "urn:"},
    {"nodedav", "owner=My Lock\r", "Infinity", "urn:uuid:"},
    {"rclone", nullptr, nullptr, nullptr},
};

TEST(ServerAnswers, EveryServerListsTheSampleTree) {
    TScopedTimeZone tz("UTC0");
    for (const TServerLock& server : ServerLocks) {
        for (const char* file : {"listing.xml", "locked.xml"}) {
            SCOPED_TRACE(std::string(server.Server) + "/" + file);
            const std::string xml = ReadFixture(server.Server, file);
            ASSERT_FALSE(xml.empty());
            TResponseTree tree(xml);
            const auto records = tree.Load("127.0.0.1", "/dav/");
            // Points into records, which must therefore outlive the map.
            std::map<std::string, const TResource*> byName;
            for (const auto& r : records)
                byName[r->FName] = r.get();
            ASSERT_EQ(records.size(), std::size(SampleTree));
            // Two records of the same name would share one map entry, so this catches duplicates
            // that the count above lets through. With the lookups below, the two sets of names
            // must match exactly.
            ASSERT_EQ(byName.size(), std::size(SampleTree));
            for (const TSampleEntry& e : SampleTree) {
                SCOPED_TRACE(e.Name);
                // Must come before the [] below, which would insert a null pointer for a missing
                // name.
                ASSERT_EQ(byName.count(e.Name), 1u);
                const TResource& r = *byName[e.Name];
                EXPECT_TRUE(IsStatusOK(r));
                EXPECT_EQ(IsDirectory(r), e.Collection);
                // The server path, decoded, names the same resource whatever
                // escaping and href form the server chose.
                const std::string expectedPath = std::string("/dav/") +
                                                 (e.Name[0] == '.' ? "" : e.Name) +
                                                 (e.Collection && e.Name[0] != '.' ? "/" : "");
                // For example "." expects "/dav/", sub expects "/dav/sub/" and a b.txt expects
                // "/dav/a b.txt", whether the space was sent raw or as %20.
                EXPECT_EQ(UrlDecode(r.FPath), expectedPath) << r.FPath;
                // The table gives no real length for collections, and their times are not
                // compared.
                if (!e.Collection) {
                    EXPECT_EQ(r.FContentLength, e.Length);
                    EXPECT_NEAR(r.FLastModified, SampleModified, 1e-8);
                }
                const bool locked = std::string(file) == "locked.xml" &&
                                    std::string(e.Name) == "a b.txt" && server.Owner != nullptr;
                if (locked) {
                    EXPECT_EQ(r.FLockEntry.FLockType, ltWrite);
                    EXPECT_EQ(r.FLockEntry.FLockScope, lsExclusive);
                    EXPECT_EQ(r.FLockEntry.FOwner, server.Owner);
                    EXPECT_EQ(r.FLockEntry.FDepth, server.Depth);
                    EXPECT_TRUE(r.FLockEntry.FLockToken.starts_with(server.TokenStart))
                        << r.FLockEntry.FLockToken;
                    // Either a number of seconds or no limit is accepted, as the servers differ.
                    EXPECT_TRUE(r.FLockEntry.FTimeout.starts_with("Second-") ||
                                r.FLockEntry.FTimeout == "Infinite")
                        << r.FLockEntry.FTimeout;
                } else {
                    EXPECT_EQ(r.FLockEntry.FLockType, ltNone);
                    EXPECT_EQ(r.FLockEntry.FLockToken, "");
                }
            }
        }
    }
}

} // namespace
} // namespace zyn
