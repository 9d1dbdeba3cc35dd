// The text routines every subsystem leans on: integer conversion with its
// exact error text, trimming of bytes 0..32, ASCII-only upper-casing.
#include "platform/TextUtils.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace zyn {
namespace {

struct IntCase {
    const char* Text;
    std::int32_t Value;
};

// Leading blanks are skipped, and "$" or "0x" in either case starts a hex number: "$1F" is 1 * 16
// + 15 = 31. The last two entries are the exact ends of the 32-bit range.
TEST(StrToInt, AcceptsDecimalSignedAndHexForms) {
    const IntCase cases[] = {
        {"0", 0},
        {"207", 207},
        {"-1", -1},
        {"+12", 12},
        {"  42", 42},
        {"$1F", 31},
        {"0x1f", 31},
        {"0X10", 16},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToInt(c.Text), c.Value) << c.Text;
}

// Blanks are allowed in front only, so "12 " fails where "  42" passes. The numbers lie one beyond
// each end of the range.
TEST(StrToInt, RefusesEverythingElseWithTheConversionText) {
    const char* cases[] = {"",   " ", "abc", "12a", "1 2", "2147483648", "-2147483649",
                           "0x", "$", "-",   "4.5", "12 ", "\t"};
    for (const char* text : cases) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const EConvertError& e) {
            // The message quotes the text untrimmed.
            EXPECT_EQ(std::string(e.what()),
                      std::string("'") + text + "' is not a valid integer value");
        }
    }
}

TEST(StrToInt64, CoversLengthsBeyond32Bits) {
    // This is 2 to the power 32, which would become 0 if cut to 32 bits.
    EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_THROW(StrToInt64("5000000000x"), EConvertError);
}

TEST(Trim, RemovesBytesUpTo32OnBothEndsOnly) {
    struct Case {
        std::string In, Out;
    };
    // The length 9 keeps the leading NUL and takes in the literal's closing one, so both ends have
    // a byte 0 to trim. Bytes from 0x80 up must be compared as unsigned, or they would count as
    // below 32.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {" a b ", "a b"},
        {std::string("\0\x01\x1f x\t\r\n", 9), "x"},
        {"\x21x\x21", "\x21x\x21"},
        {"\x7f"
         "a",
         "\x7f"
         "a"},
        {"\xc3\xa9 ", "\xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Trim(c.In), c.Out);
}

TEST(UpperCase, ChangesOnlyAsciiLetters) {
    EXPECT_EQ(UpperCase("content-length: 12"), "CONTENT-LENGTH: 12");
    // The characters right next to the letter ranges stay as they are.
    EXPECT_EQ(UpperCase("az{}`@AZ"), "AZ{}`@AZ");
    EXPECT_EQ(UpperCase("\xc3\xa9t\xe9"), "\xc3\xa9T\xe9");
    EXPECT_TRUE(SameText("Transfer-Encoding", "TRANSFER-encoding"));
    EXPECT_FALSE(SameText("chunked", "chunke"));
}

} // namespace
} // namespace zyn
