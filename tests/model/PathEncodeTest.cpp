// How an upload names its target: the local file's own name, escaped.
#include "platform/PathEncode.h"

#include <gtest/gtest.h>

using namespace zyn;

namespace {

struct Case {
    const char* Local;
    const char* Segment;
};

TEST(PathEncode, FileNamePartIsEscaped) {
    // The folder part goes first, so only the name is escaped: "/", "\" and a drive's colon all
    // end it, and "D:report.txt" gives "report.txt". A path ending in "/" has no name left and
    // gives an empty segment.
    const Case cases[] = {
        {"/home/u/my file#1.txt", "my%20file%231.txt"},
        {"C:\\docs\\a*b<c>d%e.txt", "a%2Ab%3Cc%3Ed%25e.txt"},
        {"D:report.txt", "report.txt"},
        {"plain-name_1.2+x&y;z.txt", "plain-name_1.2+x&y;z.txt"},
        {"/tmp/caf\xc3\xa9.txt", "caf%C3%A9.txt"},
        {"/tmp/a?b.txt", "a%3Fb.txt"},
        {"/tmp/dir/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeFileName(ExtractFileName(c.Local)), c.Segment) << c.Local;
}

} // namespace
