// Properties and status of a record from one response element of a 207 answer.
#include "ResponseTree.h"
#include "platform/Errors.h"
#include "tests/support/CannedAnswers.h"
#include "tests/support/TimeZone.h"

#include <gtest/gtest.h>

#include <string>

namespace zyn {
namespace {

using test::Hour;
using test::Minute;
using test::MultiStatus;
using test::Response;
using test::Second;
using test::TResponseTree;
using test::TScopedTimeZone;

// Loads the only response of a multistatus.
std::unique_ptr<TResource> LoadOne(const std::string& Xml) {
    // The tree ends with this function, and the record is moved out to outlive it.
    TResponseTree tree(Xml);
    auto records = tree.Load();
    // Not fatal, because a function that returns a value cannot use the ASSERT macros. An empty
    // record is returned instead, so callers can dereference the result without a check.
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? std::make_unique<TResource>() : std::move(records[0]);
}

// Expects what a record holds before any property was read. FStatus and FHRef are left out, since
// a response can fill those two without giving a single property.
void ExpectNoProperties(const TResource& r) {
    EXPECT_EQ(r.FDisplayName, "");
    // -1 means not reported. It differs from 0, which is what an unreadable creation date gives.
    EXPECT_EQ(r.FCreationDate, -1);
    EXPECT_EQ(r.FLastModified, -1);
    EXPECT_EQ(r.FContentLength, -1);
    EXPECT_EQ(r.FContentType, "");
    EXPECT_EQ(r.FETag, "");
    EXPECT_EQ(r.FIsHidden, -1);
    EXPECT_EQ(r.FIsCollection, -1);
    // Both scopes are set for both types as long as no supportedlock was loaded. Loading an empty
    // supportedlock gives empty sets instead.
    EXPECT_TRUE(r.FSupportedLock.FWriteScopes == TLockScopes({lsShared, lsExclusive}));
    EXPECT_TRUE(r.FSupportedLock.FReadScopes == TLockScopes({lsShared, lsExclusive}));
    EXPECT_EQ(r.FLockEntry.FLockType, ltNone);
    EXPECT_EQ(r.FLockEntry.FOwner, "");
}

// One response carrying the properties the loader knows, mixed with one it does not (executable)
// and written with several prefixes, as Apache does.
TEST(LoadFromResponse, ReadsEveryPropertyOfAFile) {
    TScopedTimeZone tz("UTC0");
    auto r = LoadOne(
        MultiStatus(R"(<D:response xmlns:lp1="DAV:" xmlns:lp2="http://apache.org/dav/props/">
<D:href>/dav/a%20b.txt</D:href>
<D:propstat>
<D:prop>
<lp1:resourcetype/>
<lp1:creationdate>2026-12-21T07:20:20Z</lp1:creationdate>
<lp1:getcontentlength>3221225472</lp1:getcontentlength>
<lp1:getlastmodified>Mon, 21 Dec 2026 07:20:10 GMT</lp1:getlastmodified>
<lp1:getetag>"200-6631fb0294149"</lp1:getetag>
<lp2:executable>F</lp2:executable>
<D:displayname>a b.txt</D:displayname>
<Z:ishidden xmlns:Z="urn:schemas-microsoft-com:">1</Z:ishidden>
<D:supportedlock>
<D:lockentry>
<D:lockscope><D:exclusive/></D:lockscope>
<D:locktype><D:write/></D:locktype>
</D:lockentry>
</D:supportedlock>
<D:lockdiscovery/>
<D:getcontenttype>text/plain</D:getcontenttype>
</D:prop>
<D:status>HTTP/1.1 200 OK</D:status>
</D:propstat>
</D:response>
)"));
    EXPECT_EQ(r->FHRef, "/dav/a%20b.txt");
    EXPECT_EQ(r->FStatus, "HTTP/1.1 200 OK");
    // Taken from the middle of the status line kept in FStatus.
    EXPECT_EQ(StatusCode(*r), 200);
    EXPECT_EQ(r->FDisplayName, "a b.txt");
    // A date-time counts days, with the time of day as a fraction: 07:20:20 is 26420 of 86400
    // seconds, about 0.3058.
    EXPECT_NEAR(r->FCreationDate, 46377 + 7 * Hour + 20 * Minute + 20 * Second, 1e-8);
    EXPECT_NEAR(r->FLastModified, 46377 + 7 * Hour + 20 * Minute + 10 * Second, 1e-8);
    EXPECT_EQ(r->FContentLength, 3221225472LL); // 3 GiB fits
    EXPECT_EQ(r->FContentType, "text/plain");
    EXPECT_EQ(r->FETag, "\"200-6631fb0294149\"");
    // Found under the prefix Z, so the match does not depend on the D prefix.
    EXPECT_EQ(r->FIsHidden, 1);
    EXPECT_EQ(r->FIsCollection, -1); // an empty resourcetype reports nothing
    EXPECT_FALSE(IsDirectory(*r));
    // The loaded element replaces the default of both scopes, leaving just the one that was
    // offered.
    EXPECT_TRUE(r->FSupportedLock.FWriteScopes == TLockScopes({lsExclusive}));
    EXPECT_TRUE(r->FSupportedLock.FReadScopes.Empty());
    EXPECT_EQ(r->FLockEntry.FLockType, ltNone);
    // The path keeps the escapes as sent, while the name below is decoded and has lost the base
    // path.
    EXPECT_EQ(r->FPath, "/dav/a%20b.txt");
    EXPECT_EQ(r->FName, "a b.txt");
}

// Both dates are given in UTC terms and stored in local time, although one is an ISO text and the
// other an HTTP date.
TEST(LoadFromResponse, DatesFollowTheLocalZone) {
    // In a TZ text the sign is reversed: "IST-5:30" lies east of Greenwich, so local time is UTC
    // plus 5:30.
    TScopedTimeZone tz("IST-5:30");
    auto r = LoadOne(MultiStatus(Response("/dav/x", "<D:creationdate>2026-12-21T07:20:20.5+01:00"
                                                    "</D:creationdate><D:getlastmodified>Mon, 21 "
                                                    "Dec 2026 07:20:10 GMT</D:getlastmodified>")));
    const double offset = 5 * Hour + 30 * Minute;
    // Neither the fraction .5 nor the zone +01:00 is looked at: 07:20:20 is taken as UTC and
    // becomes 12:50:20 local time. Applying the +01:00 would give a value one hour earlier.
    EXPECT_NEAR(r->FCreationDate, 46377 + 7 * Hour + 20 * Minute + 20 * Second + offset, 1e-8);
    EXPECT_NEAR(r->FLastModified, 46377 + 7 * Hour + 20 * Minute + 10 * Second + offset, 1e-8);
}

TEST(LoadFromResponse, UnreadableDates) {
    // A zone other than UTC makes the two failures differ: the creation date is exactly 0, while
    // the modification date has the zone's offset of 5.5 hours, about 0.229 days, added.
    TScopedTimeZone tz("IST-5:30");
    auto r = LoadOne(MultiStatus(
        Response("/dav/x", "<D:creationdate>2026-12-21</D:creationdate><D:getlastmodified>yesterday"
                           "</D:getlastmodified>")));
    EXPECT_EQ(r->FCreationDate, 0); // a date alone is too short
    // An unreadable modification date lands near the date-time origin, not at -1.
    EXPECT_NEAR(r->FLastModified, 5 * Hour + 30 * Minute, 1e-8);
}

// The flag is set by two properties, resourcetype and iscollection, and the later one in the
// document wins. A resourcetype that has no collection as its first child leaves the flag as it
// was.
TEST(LoadFromResponse, CollectionFlagFromResourceTypeAndIsCollection) {
    struct {
        const char* Name;
        const char* Props;
        // 1 for a collection, 0 for an explicit no, -1 when nothing was reported.
        std::int32_t IsCollection;
        // Kept apart from the flag, because IsDirectory also accepts the content type
        // httpd/unix-directory while the flag is still -1.
        bool Directory;
    } const cases[] = {
        {"collection element", "<D:resourcetype><D:collection/></D:resourcetype>", 1, true},
        {"with a declaration on it",
         "<D:resourcetype><D:collection xmlns:D=\"DAV:\"/></D:resourcetype>", 1, true},
        {"empty resourcetype", "<D:resourcetype/>", -1, false},
        {"empty resourcetype written open", "<D:resourcetype></D:resourcetype>", -1, false},
        // The collection test looks at the first child only.
        {"collection as second child",
         "<D:resourcetype><D:principal/><D:collection/></D:resourcetype>", -1, false},
        {"iscollection after resourcetype wins",
         "<D:resourcetype><D:collection/></D:resourcetype><D:iscollection>0</D:iscollection>", 0,
         false},
        {"resourcetype after iscollection wins",
         "<D:iscollection>0</D:iscollection><D:resourcetype><D:collection/></D:resourcetype>", 1,
         true},
        {"iscollection alone", "<D:iscollection>1</D:iscollection>", 1, true},
        {"unprefixed collection element",
         "<D:resourcetype><collection xmlns=\"DAV:\"/></D:resourcetype>", -1, false},
        {"content type of a directory", "<D:getcontenttype>httpd/unix-directory</D:getcontenttype>",
         -1, true},
    };
    for (const auto& c : cases) {
        // The href ends in "/" in every row, yet several rows expect no directory, so the slash
        // alone does not decide it.
        auto r = LoadOne(MultiStatus(Response("/dav/sub/", c.Props)));
        EXPECT_EQ(r->FIsCollection, c.IsCollection) << c.Name;
        EXPECT_EQ(IsDirectory(*r), c.Directory) << c.Name;
        EXPECT_EQ(r->FName, "sub") << c.Name;
    }
}

// The loader takes the status of the first propstat and reads that propstat's properties if the
// status is OK. Later propstats count neither for the status nor for properties.
TEST(LoadFromResponse, OnlyTheFirstPropstatAndAnOkStatusCount) {
    const std::string props = "<D:displayname>n</D:displayname><D:getcontentlength>5"
                              "</D:getcontentlength>";
    // 404 first: nothing is read, even though a 200 propstat follows.
    {
        // The values in props stand in the second propstat, so finding one of them in the record
        // would mean that the loader went past the first.
        auto r = LoadOne(MultiStatus(
            "<D:response><D:href>/dav/x</D:href><D:propstat><D:prop><D:getetag/></D:prop>"
            "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat><D:propstat><D:prop>" +
            props + "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n"));
        EXPECT_EQ(r->FStatus, "HTTP/1.1 404 Not Found");
        EXPECT_EQ(StatusText(*r), "Not Found");
        EXPECT_FALSE(IsStatusOK(*r));
        ExpectNoProperties(*r);
    }
    // 200 first: a second propstat with 200 is ignored.
    {
        auto r = LoadOne(MultiStatus(
            "<D:response><D:href>/dav/x</D:href><D:propstat><D:prop><D:getetag>\"e\"</D:getetag>"
            "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat><D:propstat><D:prop>" +
            props + "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n"));
        // The first propstat was read, so the missing name and length below come from skipping the
        // second and not from a failed load.
        EXPECT_EQ(r->FETag, "\"e\"");
        EXPECT_EQ(r->FDisplayName, "");
        EXPECT_EQ(r->FContentLength, -1);
    }
    // Status before prop, as some servers write it.
    {
        // The status has to be found wherever it stands in the propstat, before it is decided
        // whether the properties are read.
        auto r = LoadOne(MultiStatus("<D:response><D:href>/dav/x</D:href><D:propstat><D:status>"
                                     "HTTP/1.1 200 OK</D:status><D:prop>" +
                                     props + "</D:prop></D:propstat></D:response>\n"));
        EXPECT_EQ(r->FStatus, "HTTP/1.1 200 OK");
        EXPECT_EQ(r->FDisplayName, "n");
        EXPECT_EQ(r->FContentLength, 5);
    }
}

// A response may carry its status directly, without a propstat. The status is then kept, and the
// properties stay at their defaults even when the code is 200.
TEST(LoadFromResponse, StatusWithoutPropstat) {
    struct {
        const char* Status;
        const char* Stored; // the element's text is trimmed
        int Code;
    } const cases[] = {{"HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found", 404},
                       {" HTTP/1.1 423 ", "HTTP/1.1 423", 423},
                       {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK", 200}};
    for (const auto& c : cases) {
        auto r =
            LoadOne(MultiStatus(std::string("<D:response><D:href>/dav/gone</D:href><D:status>") +
                                c.Status + "</D:status></D:response>\n"));
        EXPECT_EQ(r->FStatus, c.Stored);
        // The code is found with or without a reason text after it, as the row for 423 shows.
        EXPECT_EQ(StatusCode(*r), c.Code);
        ExpectNoProperties(*r);
    }
    // A propstat without a prop element: the status is kept, nothing else.
    auto r = LoadOne(MultiStatus("<D:response><D:href>/dav/x</D:href><D:propstat><D:status>"
                                 "HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n"));
    EXPECT_EQ(r->FStatus, "HTTP/1.1 200 OK");
    ExpectNoProperties(*r);
}

TEST(LoadFromResponse, UnprefixedNamesMatchNothing) {
    // Unprefixed properties inside a prefixed prop are passed over.
    auto r = LoadOne(MultiStatus(Response(
        "/dav/x", "<displayname xmlns=\"DAV:\">n</displayname><getcontentlength xmlns=\"DAV:\">"
                  "x</getcontentlength><D:getetag>\"e\"</D:getetag>")));
    // The unprefixed getcontentlength holds "x", which would raise a conversion error if it were
    // read. That the load succeeds already shows it was passed over.
    EXPECT_EQ(r->FDisplayName, "");
    EXPECT_EQ(r->FContentLength, -1);
    // The prefixed neighbour is read, so the prop element itself was accepted.
    EXPECT_EQ(r->FETag, "\"e\"");
}

// Names are matched with their prefix, so a document that uses a default namespace gives no
// records, although it is valid XML with the same meaning.
TEST(LoadFromResponse, UnprefixedResponseIsNoResponse) {
    TResponseTree tree("<multistatus xmlns=\"DAV:\"><response><href>/dav/x</href></response>"
                       "</multistatus>");
    EXPECT_TRUE(tree.Load().empty());
    // Read directly, such an element yields no status and no property.
    TResource r;
    // Goes around the search for responses and hands over the multistatus element's first child,
    // so the loader's own matching is checked as well.
    r.LoadFromResponse(*tree.FirstElement()->FChildren.Items(0));
    EXPECT_EQ(r.FStatus, "");
    ExpectNoProperties(r);
}

// Covers the ends of the number ranges and texts that are no numbers. An unreadable number is an
// error that ends the load of that response, unlike an unreadable date, which just gives a
// substitute value.
TEST(LoadFromResponse, NumberProperties) {
    struct {
        const char* Props;
        // 64 bits: 9223372036854775807 is the largest value that fits, and one more is an error.
        // After an error the field keeps its -1.
        std::int64_t Length;
        // 32 bits, so 2147483648 is a good length but an error as ishidden.
        std::int32_t Hidden;
        const char* Error; // the conversion error's text, or nullptr
    } const cases[] = {
        {"<D:getcontentlength>0</D:getcontentlength>", 0, -1, nullptr},
        {"<D:getcontentlength> 42 </D:getcontentlength>", 42, -1, nullptr},
        {"<D:getcontentlength>2147483648</D:getcontentlength>", 2147483648LL, -1, nullptr},
        {"<D:getcontentlength>9223372036854775807</D:getcontentlength>", 9223372036854775807LL, -1,
         nullptr},
        {"<D:getcontentlength/>", -1, -1, "'' is not a valid integer value"},
        {"<D:getcontentlength>12x</D:getcontentlength>", -1, -1,
         "'12x' is not a valid integer value"},
        {"<D:getcontentlength>9223372036854775808</D:getcontentlength>", -1, -1,
         "'9223372036854775808' is not a valid integer value"},
        {"<Z:ishidden xmlns:Z=\"urn:x\">0</Z:ishidden>", -1, 0, nullptr},
        {"<Z:ishidden xmlns:Z=\"urn:x\">2147483648</Z:ishidden>", -1, -1,
         "'2147483648' is not a valid integer value"},
        {"<D:iscollection>yes</D:iscollection>", -1, -1, "'yes' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        // The display name comes before the number and stays set after a
        // failure; the etag comes after it and is never reached.
        TResponseTree tree(
            MultiStatus(Response("/dav/x", std::string("<D:displayname>n</D:displayname>") +
                                               c.Props + "<D:getetag>\"e\"</D:getetag>")));
        // Loads the element directly and not through LoadOne, because the record must still be at
        // hand after the exception to see what was stored before it.
        auto responses = tree.Responses();
        ASSERT_EQ(responses.size(), 1u);
        TResource r;
        if (c.Error != nullptr) {
            // Caught by hand and not with EXPECT_THROW, so that the message can be compared too.
            try {
                r.LoadFromResponse(*responses[0]);
                // Reached if the load returned normally, which is a failure for a row that names
                // an error.
                ADD_FAILURE() << "no error for " << c.Props;
            } catch (const EConvertError& e) {
                EXPECT_STREQ(e.what(), c.Error);
            }
            EXPECT_EQ(r.FDisplayName, "n") << c.Props;
            EXPECT_EQ(r.FETag, "") << c.Props;
        } else {
            r.LoadFromResponse(*responses[0]);
            EXPECT_EQ(r.FETag, "\"e\"") << c.Props;
        }
        // Checked in both branches, so the rows with an error also show that the failed number did
        // not change its field.
        EXPECT_EQ(r.FContentLength, c.Length) << c.Props;
        EXPECT_EQ(r.FIsHidden, c.Hidden) << c.Props;
    }
}

// Each known child is stored as it is met, so a repeated property overwrites the earlier value and
// an unknown one in between changes nothing.
TEST(LoadFromResponse, LaterChildrenWinAndOthersArePassedOver) {
    auto r = LoadOne(MultiStatus(
        Response("/dav/x", "<D:displayname>first</D:displayname><D:unknown>u</D:unknown>"
                           "<D:displayname>second</D:displayname><D:getetag>a</D:getetag>"
                           "<D:getetag>b</D:getetag>")));
    EXPECT_EQ(r->FDisplayName, "second");
    EXPECT_EQ(r->FETag, "b");
}

// The details of lock loading have their own cases elsewhere; what counts here is that each of the
// two elements is passed on to its loader. Line breaks between the elements must not be taken for
// children, since the lock searches look at a first child only.
TEST(LoadFromResponse, LockPropertiesReachTheirLoaders) {
    auto r = LoadOne(MultiStatus(Response("/dav/locked.txt", R"(<D:supportedlock>
<D:lockentry><D:lockscope><D:shared/></D:lockscope><D:locktype><D:write/></D:locktype></D:lockentry>
</D:supportedlock>
<D:lockdiscovery><D:activelock>
<D:locktype><D:write/></D:locktype>
<D:lockscope><D:exclusive/></D:lockscope>
<D:depth>infinity</D:depth>
<ns0:owner xmlns:ns0="DAV:">My Lock</ns0:owner>
<D:timeout>Infinite</D:timeout>
<D:locktoken><D:href>opaquelocktoken:1234</D:href></D:locktoken>
</D:activelock></D:lockdiscovery>)")));
    // The scope offered is shared and the active one exclusive, so exchanging the two elements
    // would show.
    EXPECT_TRUE(r->FSupportedLock.FWriteScopes == TLockScopes({lsShared}));
    EXPECT_TRUE(r->FSupportedLock.FReadScopes.Empty());
    EXPECT_EQ(r->FLockEntry.FLockType, ltWrite);
    EXPECT_EQ(r->FLockEntry.FLockScope, lsExclusive);
    // The owner line carries the bare name, although the element was sent as ns0:owner.
    EXPECT_EQ(r->FLockEntry.FOwner, "owner=My Lock\r");
    EXPECT_EQ(r->FLockEntry.FLockToken, "opaquelocktoken:1234");
    EXPECT_EQ(r->FLockEntry.FDepth, "infinity");
    EXPECT_EQ(r->FLockEntry.FTimeout, "Infinite");
    // The lock token's href does not replace the resource's own.
    EXPECT_EQ(r->FHRef, "/dav/locked.txt");
    EXPECT_EQ(r->FName, "locked.txt");
}

} // namespace
} // namespace zyn
