// How an upload names its target (the local file's own name, escaped as one
// segment) and how a path is made into a valid request target.
#include "platform/PathEncode.h"

#include <gtest/gtest.h>

using namespace zyn;

namespace {

struct Case {
    const char* In;
    const char* Out;
};

TEST(PathEncode, FileNamePartIsEscaped) {
    const Case cases[] = {
        {"/home/u/my file#1.txt", "my%20file%231.txt"},
        // Only "/" separates directories: ":" and "\" belong to the name.
        {"C:\\docs\\a*b<c>d%e.txt", "C%3A%5Cdocs%5Ca%2Ab%3Cc%3Ed%25e.txt"},
        {"D:report.txt", "D%3Areport.txt"},
        {"/tmp/meeting 10:30.txt", "meeting%2010%3A30.txt"},
        {"/tmp/back\\slash.txt", "back%5Cslash.txt"},
        {"/tmp/x\\..", "x%5C.."},
        {"plain-name_1.2+x&y;z.txt", "plain-name_1.2+x&y;z.txt"},
        {"/tmp/caf\xc3\xa9.txt", "caf%C3%A9.txt"},
        {"/tmp/a?b.txt", "a%3Fb.txt"},
        {"/tmp/100%20.txt", "100%2520.txt"},
        {"/tmp/tab\there\x7f", "tab%09here%7F"},
        {"/tmp/q\"u`o^t{e}|[s].txt", "q%22u%60o%5Et%7Be%7D%7C%5Bs%5D.txt"},
        {"/tmp/dir/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeFileName(ExtractFileName(c.In)), c.Out) << c.In;
    // A collection name is one segment: "/" does not separate it.
    EXPECT_EQ(EncodeFileName("a/../b"), "a%2F..%2Fb");
}

TEST(PathEncode, RequestTargetEncodesOnlyWhatMayNotStandRaw) {
    const Case cases[] = {
        {"/dav/", "/dav/"},
        {"/dav/my docs/", "/dav/my%20docs/"},
        {"/dav/dir%20with%20space%20%26%20%C3%A9/", "/dav/dir%20with%20space%20%26%20%C3%A9/"},
        {"/dav/caf%c3%a9/", "/dav/caf%c3%a9/"},
        {"/dav/caf\xc3\xa9/", "/dav/caf%C3%A9/"},
        {"/dav/a\tb HTTP/1.0 c", "/dav/a%09b%20HTTP/1.0%20c"},
        {"/dav/\"<>\\^`{|}#", "/dav/%22%3C%3E%5C%5E%60%7B%7C%7D%23"},
        // A "%" that begins no escape stands for itself.
        {"/dav/100%/", "/dav/100%25/"},
        {"/dav/%4", "/dav/%254"},
        {"/dav/%zz", "/dav/%25zz"},
        // Everything else a path may hold stays, also a query.
        {"/dav/a+b&c=d;e:f@g!$'()*,~-._/x?q=1", "/dav/a+b&c=d;e:f@g!$'()*,~-._/x?q=1"},
        {"/dav/a/../b", "/dav/a/../b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeRequestTarget(c.In), c.Out) << c.In;
        // A valid target comes back unchanged.
        EXPECT_EQ(EncodeRequestTarget(c.Out), c.Out) << c.Out;
    }
}

} // namespace
