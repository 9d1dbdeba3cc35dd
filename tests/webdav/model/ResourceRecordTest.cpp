// Construction values of the records and the four functions that read them.
#include "platform/Errors.h"
#include "webdav/ZynResManager.h"

#include <gtest/gtest.h>

using namespace zyn;

namespace {

// Fixes what a fresh record holds and how IsDirectory, StatusCode, StatusText and IsStatusOK read
// a record's raw fields. The tests set FStatus, FIsCollection or FContentType directly and need no
// server. In the dates, the length and the flags, -1 stands for nothing reported, which keeps it
// apart from a real 0.
TEST(ResourceRecord, NewRecordReportsNothing) {
    TResource r;
    EXPECT_EQ(r.FCreationDate, -1);
    EXPECT_EQ(r.FLastModified, -1);
    EXPECT_EQ(r.FContentLength, -1);
    EXPECT_EQ(r.FIsHidden, -1);
    EXPECT_EQ(r.FIsCollection, -1);
    EXPECT_EQ(r.FLockEntry.FLockType, ltNone);
    EXPECT_EQ(r.FLockEntry.FLockScope, lsShared);
    EXPECT_TRUE(r.FLockEntry.FOwner.empty() && r.FLockEntry.FLockToken.empty() &&
                r.FLockEntry.FDepth.empty() && r.FLockEntry.FTimeout.empty());
    TLockScopes both{lsShared, lsExclusive};
    EXPECT_EQ(r.FSupportedLock.FWriteScopes, both);
    EXPECT_EQ(r.FSupportedLock.FReadScopes, both);
}

TEST(ResourceRecord, EnumerationsAndSetsTakeOneByte) {
    static_assert(sizeof(TLockType) == 1 && sizeof(TLockScope) == 1 && sizeof(TLockScopes) == 1);
    // Each scope has a bit of its own, 1 and 2, so a set of both still fits in one byte.
    EXPECT_EQ((TLockScopes{lsShared}.Bits()), 1);
    EXPECT_EQ((TLockScopes{lsExclusive}.Bits()), 2);
    EXPECT_EQ(LockTypeNames[ltWrite], "write");
    EXPECT_EQ(LockTypeNames[ltNone], "");
    EXPECT_EQ(LockScopeNames[lsExclusive], "exclusive");
}

struct DirectoryCase {
    int IsCollection;
    const char* ContentType;
    bool Expected;
};

TEST(ResourceRecord, IsDirectoryPrefersTheCollectionFlag) {
    // Only -1 lets the content type decide, compared without regard to letter case. Another flag
    // wins over it: 0 says no even for httpd/unix-directory, and 7 counts as yes just like 1.
    const DirectoryCase cases[] = {
        {-1, "httpd/unix-directory", true},
        {-1, "HTTPD/UNIX-Directory", true},
        {-1, "text/plain", false},
        {-1, "", false},
        {0, "httpd/unix-directory", false},
        {1, "text/plain", true},
        {7, "", true},
    };
    for (const auto& c : cases) {
        TResource r;
        r.FIsCollection = c.IsCollection;
        r.FContentType = c.ContentType;
        EXPECT_EQ(IsDirectory(r), c.Expected) << c.IsCollection << " " << c.ContentType;
    }
}

struct StatusCase {
    const char* Status;
    int Code;
    const char* Text;
};

TEST(ResourceRecord, StatusCodeAndTextFromFixedPositions) {
    // The code is read from offset 9 and the text from offset 13, past the space, so a line that
    // ends before it gives an empty text. Without HTTP/ in capitals at the front the code is -1
    // and the text empty.
    const StatusCase cases[] = {
        {"HTTP/1.1 200 OK", 200, "OK"},
        {"HTTP/1.0 404 Not Found", 404, "Not Found"},
        {"HTTP/1.1 423 ", 423, ""},
        {"HTTP/1.1 207", 207, ""},
        {"", -1, ""},
        {"http/1.1 200 OK", -1, ""},
        {"200 OK", -1, ""},
    };
    for (const auto& c : cases) {
        TResource r;
        r.FStatus = c.Status;
        EXPECT_EQ(StatusCode(r), c.Code) << c.Status;
        EXPECT_EQ(StatusText(r), c.Text) << c.Status;
        EXPECT_EQ(IsStatusOK(r), c.Code == 200) << c.Status;
    }
}

TEST(ResourceRecord, StatusLineWithoutNumericCodeRaisesConversionError) {
    TResource r;
    r.FStatus = "HTTP/1.1 abc Bad";
    try {
        StatusCode(r);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    EXPECT_EQ(StatusText(r), "Bad"); // never raises
}

} // namespace
