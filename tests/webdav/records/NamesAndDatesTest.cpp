// Server path and name from an href, URL decoding, parent paths and ISO dates.
#include "platform/UrlCode.h"
#include "tests/support/TimeZone.h"
#include "webdav/ZynResManager.h"

#include <gtest/gtest.h>

namespace zyn {
namespace {

using test::Hour;
using test::Minute;
using test::Second;
using test::TScopedTimeZone;

struct TNameCase {
    const char* Host;
    const char* BasePath;
    const char* HRef;
    const char* Path;
    const char* Name;
};

const TNameCase NameCases[] = {
    // The base path of the window, as servers send the hrefs.
    {"localhost", "/dav/", "/dav/", "/dav/", "."},
    {"localhost", "/dav/", "/dav/sub/", "/dav/sub/", "sub"},
    {"localhost", "/dav/", "/dav/a%20b.txt", "/dav/a%20b.txt", "a b.txt"},
    {"localhost", "/dav/", "/dav/a+b.txt", "/dav/a+b.txt", "a+b.txt"}, // "+" is no space
    {"localhost", "/dav/", "/dav/a%2Bb.txt", "/dav/a%2Bb.txt", "a+b.txt"},
    {"localhost", "/dav/", "/dav/x&y.txt", "/dav/x&y.txt", "x&y.txt"},
    {"localhost", "/dav/", "/dav/caf%c3%a9.txt", "/dav/caf%c3%a9.txt", "caf\xc3\xa9.txt"},
    {"localhost", "/dav/", "/other/x.txt", "/other/x.txt", "/other/x.txt"},
    // Absolute hrefs: the path follows the authority, whatever host or port.
    {"localhost", "/dav/", "http://localhost/dav/x.txt", "/dav/x.txt", "x.txt"},
    {"localhost", "/dav/", "http://localhost:81/dav/x.txt", "/dav/x.txt", "x.txt"},
    {"localhost", "/dav/", "HTTP://LOCALHOST/dav/x.txt", "/dav/x.txt", "x.txt"},
    {"127.0.0.1", "/dav/", "http://localhost/dav/sub/", "/dav/sub/", "sub"},
    {"localhost", "/dav/", "https://alice@example.org:8443/dav/sub/", "/dav/sub/", "sub"},
    {"", "/dav/", "http://localhost/dav/x.txt", "/dav/x.txt", "x.txt"},
    {"localhost", "/dav/", "http://localhost", "/", "."},
    {"localhost", "/", "http://localhost:8080", "/", "."},
    // The host text inside a path is part of the path.
    {"localhost", "/backups/localhost/", "/backups/localhost/x.txt", "/backups/localhost/x.txt",
     "x.txt"},
    {"localhost", "/dav/", "/dav/localhost/a.txt", "/dav/localhost/a.txt", "localhost/a.txt"},
    {"localhost", "/dav/", "http://localhost/dav/localhost/", "/dav/localhost/", "localhost"},
    // Neither scheme nor "://": a relative href names a member of the
    // listed collection.
    {"localhost", "/dav/", "dav/x.txt", "/dav/dav/x.txt", "dav/x.txt"},
    {"localhost", "/dav/", "localhost/dav/x.txt", "/dav/localhost/dav/x.txt",
     "localhost/dav/x.txt"},
    {"localhost", "/dav/", "1http://h/dav/x.txt", "/dav/1http://h/dav/x.txt",
     "1http://h/dav/x.txt"},
    {"localhost", "/dav/", "", "/dav/", "."},
    // Base path "/" (or shorter): the name is the path without its first "/".
    {"localhost", "/", "/x.txt", "/x.txt", "x.txt"},
    {"localhost", "/", "/", "/", "."},
    {"localhost", "/", "/sub/", "/sub/", "sub"},
    {"localhost", "", "/a%20b/", "/a%20b/", "a b"},
    {"localhost", "/", "x.txt", "/x.txt", "x.txt"},
    // A base path without its final "/".
    {"localhost", "/dav", "/dav/x.txt", "/dav/x.txt", "/x.txt"},
    {"localhost", "/dav", "/dav", "/dav", "."},
    // Bytes that match are taken as they are; only otherwise are both decoded.
    {"localhost", "/a b/", "/a%20b/x", "/a%20b/x", "x"},
    {"localhost", "/a%2Fb/", "/a%2Fb/x", "/a%2Fb/x", "x"},
    {"localhost", "/dav/x/", "/dav/y/z", "/dav/y/z", "/dav/y/z"},
    // A typed "%" that begins no escape stands for itself, as it was sent.
    {"localhost", "/dav/100%/", "/dav/100%25/a", "/dav/100%25/a", "a"},
};

TEST(ResolveNames, DerivesPathAndName) {
    for (const TNameCase& c : NameCases) {
        TResource r;
        r.FHRef = c.HRef;
        r.ResolveNames(c.Host, c.BasePath);
        EXPECT_EQ(r.FPath, c.Path) << c.HRef << " base " << c.BasePath;
        EXPECT_EQ(r.FName, c.Name) << c.HRef << " base " << c.BasePath;
        EXPECT_EQ(r.FHRef, c.HRef);
    }
}

// An href is read as a URI reference against the collection the listing
// asked for, and its dot segments go: what a record's path names is an
// absolute path inside the server's root, or no record at all.
TEST(ResolveNames, RelativeHrefsAndDotSegmentsResolveAgainstTheListedCollection) {
    struct TCase {
        const char* Collection;
        const char* HRef;
        const char* Path; // nullptr: refused
    };
    const TCase cases[] = {
        {"/dav/", "f.txt", "/dav/f.txt"},
        {"/dav/", "./f.txt", "/dav/f.txt"},
        {"/dav/", "sub/", "/dav/sub/"},
        {"/dav/", "sub/../f.txt", "/dav/f.txt"},
        {"/dav/", "../f.txt", "/f.txt"},
        {"/dav/", "..", "/"},
        {"/dav/", ".", "/dav/"},
        {"/dav/", "", "/dav/"},
        {"/dav", "f.txt", "/dav/f.txt"}, // the collection counts as a folder
        {"/dav/a%20b/", "c%20d.txt", "/dav/a%20b/c%20d.txt"},
        {"/dav/", "f.txt#part", "/dav/f.txt#part"}, // a name holding "#", as sent unescaped
        {"/dav/", "f.txt?v=1", "/dav/f.txt?v=1"},
        {"/dav/", "/dav/./x/../y.txt", "/dav/y.txt"},
        {"/dav/", "/dav/...", "/dav/..."},
        {"/dav/", "/dav/a/b/..", "/dav/a/"},
        {"/dav/", "/a//b", "/a//b"},
        {"/dav/", "//other.example/dav/f.txt", "/dav/f.txt"},
        {"/dav/", "http://h/dav/%2e%2E/f.txt", "/f.txt"},
        {"/dav/", "http://h", "/"},
        {"/dav/", "http://h?q", "/?q"},
        // Above the root: refused, whichever way the dots are written.
        {"/dav/", "../../x.txt", nullptr},
        {"/dav/", "../../etc/passwd", nullptr},
        {"/dav/", "/dav/../../etc/passwd", nullptr},
        {"/dav/", "/..", nullptr},
        {"/dav/", "%2e%2e/%2E%2E/x", nullptr},
        {"/dav/", "http://h/../x", nullptr},
        {"/", "..", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.HRef) + " in " + c.Collection);
        TResource r;
        r.FHRef = c.HRef;
        EXPECT_EQ(r.ResolveNames("localhost", c.Collection), c.Path != nullptr);
        EXPECT_EQ(r.FPath, c.Path != nullptr ? c.Path : "");
        if (c.Path == nullptr) {
            EXPECT_EQ(r.FName, "");
        }
    }
}

// A base path typed with upper-case escapes, lower-case escapes or raw
// bytes names the same collection as the hrefs that servers send for it:
// Apache's lower-case hex and raw "&", lighttpd's "%26", nginx's upper-case
// hex, node's absolute URL.
TEST(ResolveNames, TypedBasePathMatchesTheHrefInAnyEscaping) {
    const char* const bases[] = {
        "/dav/dir%20with%20space%20%26%20%C3%A9/",
        "/dav/dir%20with%20space%20%26%20%c3%a9/",
        "/dav/dir with space & \xc3\xa9/",
    };
    const char* const folders[] = {
        "/dav/dir%20with%20space%20%26%20%C3%A9/",
        "/dav/dir%20with%20space%20%26%20%c3%a9/",
        "/dav/dir%20with%20space%20&%20%c3%a9/",
        "/dav/dir%20with%20space%20&%20%C3%A9/",
        "http://localhost/dav/dir%20with%20space%20&%20%C3%A9/",
    };
    for (const char* base : bases)
        for (const char* folder : folders) {
            SCOPED_TRACE(std::string(base) + " against " + folder);
            TResource self;
            self.FHRef = folder;
            self.ResolveNames("localhost", base);
            EXPECT_EQ(self.FName, ".");
            TResource inner;
            inner.FHRef = std::string(folder) + "inner%20file.txt";
            inner.ResolveNames("localhost", base);
            EXPECT_EQ(inner.FName, "inner file.txt");
            TResource sub;
            sub.FHRef = std::string(folder) + "n%c3%a4chste%20stufe/";
            sub.ResolveNames("localhost", base);
            EXPECT_EQ(sub.FName, "n\xc3\xa4"
                                 "chste stufe");
        }
}

TEST(UrlDecode, DecodesEscapesAndKeepsPlus) {
    struct {
        const char* In;
        const char* Out;
    } const cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a+b", "a+b"},
        {"a%20b", "a b"},
        {"%41%62", "Ab"},
        {"caf%C3%A9", "caf\xc3\xa9"},
        {"caf%c3%a9", "caf\xc3\xa9"},
        {"%ff", "\xff"},
        {"%25", "%"},
        {"%2525", "%25"}, // decoded once only
        {"a%00b", "ab"},  // no NUL byte in a name
        {"a%zzb", "ab"},  // a broken escape goes with both characters
        {"a%4gb", "ab"},
        {"100%", "100%"}, // too short to be an escape
        {"100%4", "100%4"},
        {"%%41", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlDecode(c.In), c.Out) << c.In;
}

TEST(ParentPath, GivesTheParentCollection) {
    struct {
        const char* Path;
        const char* Parent;
    } const cases[] = {
        {"", "/"},
        {"/", "/"},
        {"//", "/"},
        {"/dav/", "/"},
        {"/dav/sub/", "/dav/"},
        {"/dav/file.txt", "/dav/"},
        {"/dav//", "/dav/"},
        {"/a/b/c", "/a/b/"},
        {"file.txt", "/"},
        {"a/", "/"},
        {"a/b", "a/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParentPath(c.Path), c.Parent) << c.Path;
}

struct TIsoCase {
    const char* Text;
    double Utc; // 0: unreadable
};

constexpr double Dec21 = 46377 + 7 * Hour + 20 * Minute + 20 * Second;

const TIsoCase IsoCases[] = {
    {"2026-12-21T07:20:20Z", Dec21},
    {"2026-12-21T07:20:20", Dec21},
    {"2026-12-21T07:20:20.123Z", Dec21}, // fraction not looked at
    {"2026-12-21T07:20:20.999999Z", Dec21},
    {"2026-12-21T07:20:20+05:00", Dec21}, // zone not looked at
    {"2026-12-21T07:20:20-08:00", Dec21},
    {"2026-12-21 07:20:20", Dec21}, // separators not looked at
    {"2000-02-29T12:00:00Z", 36585.5},
    {"0001-01-01T00:00:00Z", -693593},
    {"9999-12-31T23:59:59Z", 2958465 + 1 - Second},
    {"", 0},
    {"2026-12-21", 0},         // date alone
    {"2026-12-21T07:20:2", 0}, // too short
    {"2026-13-21T07:20:20Z", 0},
    {"2026-00-21T07:20:20Z", 0},
    {"2026-02-29T07:20:20Z", 0},
    {"2026-12-32T07:20:20Z", 0},
    {"2026-12-21T24:00:00Z", 0},
    {"2026-12-21T07:60:20Z", 0},
    {"2026-12-21T07:20:60Z", 0},
    {"0000-01-01T00:00:00Z", 0},
    {"20x6-12-21T07:20:20Z", 0},
    {"+026-12-21T07:20:20Z", 0},
    {"2026-12-21T7:20:20Z", 0},
};

TEST(ParseISODate, ReadsUtcIntoLocalTime) {
    const struct {
        const char* Zone;
        double Offset;
    } zones[] = {{"UTC0", 0}, {"IST-5:30", 5 * Hour + 30 * Minute}, {"EST5", -5 * Hour}};
    for (const auto& z : zones) {
        TScopedTimeZone tz(z.Zone);
        for (const TIsoCase& c : IsoCases) {
            const double expected = c.Utc == 0 ? 0 : c.Utc + z.Offset;
            EXPECT_NEAR(ParseISODate(c.Text), expected, 1e-8) << z.Zone << " " << c.Text;
        }
    }
}

} // namespace
} // namespace zyn
