// The method table and the 6-bit encoder behind Basic credentials.
#include "webdav/DAVresources.h"

#include <gtest/gtest.h>

using namespace zyn;

namespace {

// Checks the method names by their enumeration value and the encoder by its mode number. Mode 0
// gives a uuencoded line, modes 1 and 2 give Base64, and an unlisted mode such as 9 gives the bare
// 6-bit values.
TEST(DAVMethods, NamesByValue) {
    EXPECT_EQ(DAVMethodNames[dmPROPFIND], "PROPFIND");
    EXPECT_EQ(DAVMethodNames[2], "MKCOL");
    EXPECT_EQ(DAVMethodNames[dmGET], "GET");
    EXPECT_EQ(DAVMethodNames[dmDELETE], "DELETE");
    EXPECT_EQ(DAVMethodNames[dmPUT], "PUT");
    EXPECT_EQ(DAVMethodNames[dmLOCK], "LOCK");
    EXPECT_EQ(DAVMethodNames[11], "UNLOCK");
    static_assert(sizeof(TDAVMethod) == 1);
}

struct Case {
    std::string Source;
    std::string Base64;
};

TEST(EncodeText, Base64ModesMatchRfc4648) {
    // The lengths cover the three padding cases: one byte left over ends in ==, two in =, none in
    // no padding. The last source has bytes above 0x7F, which can come out wrong if char is
    // widened with its sign.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {"alice:secret", "YWxcN1T6w3LerkR7"},
        {"user:", "dXNlcjo="},
        {std::string("\xff\xfe\x80", 3), "//6A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeText(1, c.Source), c.Base64) << c.Source;
        EXPECT_EQ(EncodeText(2, c.Source), c.Base64) << c.Source;
    }
}

TEST(EncodeText, UuencodeLine) {
    EXPECT_EQ(EncodeText(0, ""), "`");
    // One byte: length char, two chars from the byte, two grave accents from padding.
    EXPECT_EQ(EncodeText(0, "A"), "!00``");
    EXPECT_EQ(EncodeText(0, "Cat"), "#0V%T");
    EXPECT_EQ(EncodeText(0, std::string(3, '\0')), "#````"); // zero groups never become spaces
    EXPECT_EQ(EncodeText(0, std::string(64, 'x'))[0], '`');  // 64 + 32
    EXPECT_EQ(EncodeText(0, std::string(65, 'x'))[0], '!');  // wraps past 64
    EXPECT_EQ(EncodeText(0, std::string(65, 'x')).size(), 1u + 4 * 22);
}

TEST(EncodeText, OtherModesGiveRawGroupValues) {
    // 0x66 splits into 011001 and 10, filled up to 100000: 25 and 32 come out as they are, with no
    // alphabet and no padding character.
    EXPECT_EQ(EncodeText(9, "f"), std::string("\x19\x20", 2));
    EXPECT_EQ(EncodeText(9, ""), "");
}

} // namespace
