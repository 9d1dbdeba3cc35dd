#include "platform/DotSegments.h"

#include <gtest/gtest.h>

namespace {

using zyn::doDropEmptySegments;
using zyn::doEncodedDots;
using zyn::TDotSegmentOptions;

struct DotCase {
    const char* Path;
    TDotSegmentOptions Options;
    const char* Expected;
    bool AboveRoot;
};

const DotCase kDotCases[] = {
    {"/", {}, "/", false},
    {"/dav/a.txt", {}, "/dav/a.txt", false},
    {"/dav/./a.txt", {}, "/dav/a.txt", false},
    {"/dav/x/../a.txt", {}, "/dav/a.txt", false},
    // A last segment "." or ".." names a collection: the final "/" stays.
    {"/dav/x/..", {}, "/dav/", false},
    {"/dav/.", {}, "/dav/", false},
    {"/dav/x/", {}, "/dav/x/", false},
    {"/dav/..", {}, "/", false},
    // Above the root: it stays at the root, and the result says so.
    {"/..", {}, "/", true},
    {"/dav/../../etc/passwd", {}, "/etc/passwd", true},
    {"/../dav/../..", {}, "/", true},
    // Segments that only look like dot segments are names.
    {"/dav/.../..a/a../.x", {}, "/dav/.../..a/a../.x", false},
    // "%2e" is a dot only when asked for, in either case.
    {"/dav/%2e%2e/a", {}, "/dav/%2e%2e/a", false},
    {"/dav/%2e%2e/a", {doEncodedDots}, "/a", false},
    {"/dav/x/.%2E", {doEncodedDots}, "/dav/", false},
    {"/%2e%2e/a", {doEncodedDots}, "/a", true},
    {"/dav/%2e%2e%2e/", {doEncodedDots}, "/dav/%2e%2e%2e/", false},
    // Empty segments are kept, and count for "..", unless dropped.
    {"/a//b", {}, "/a//b", false},
    {"/a//..", {}, "/a/", false},
    {"//", {}, "//", false},
    {"/a//b", {doDropEmptySegments}, "/a/b", false},
    {"/a//..", {doDropEmptySegments}, "/", false},
    {"/a//", {doDropEmptySegments}, "/a/", false},
    {"//", {doDropEmptySegments}, "/", false},
    // A relative path is read from the root, its leading dot segments first.
    {"a/b", {}, "/a/b", false},
    {"dav//x/", {doDropEmptySegments}, "/dav/x/", false},
    {"", {}, "/", false},
    {".//a", {}, "/a", false},
    {"../a/./b/..", {}, "/a/", true},
    // Only "/" separates: a query or "#" is the caller's to split off.
    {"/a/..?x=/../b", {}, "/a/b", false},
};

TEST(DotSegments, RemovedSegmentBySegmentUnderEachReading) {
    for (const DotCase& c : kDotCases) {
        SCOPED_TRACE(std::string("\"") + c.Path + "\" options " + std::to_string(c.Options.Bits()));
        const zyn::TDotFreePath result = zyn::RemoveDotSegments(c.Path, c.Options);
        EXPECT_EQ(result.Path, c.Expected);
        EXPECT_EQ(result.AboveRoot, c.AboveRoot);
    }
}

} // namespace
