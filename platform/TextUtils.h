#pragma once
// Text routines shared by every subsystem. Strings are byte strings; nothing
// here converts encodings.
#include "platform/Export.h"
#include <cstdint>
#include <string>
#include <string_view>

namespace zyn {

// Only the ASCII letters a to z become A to Z; every other byte is unchanged.
std::string UpperCase(std::string_view S);
inline char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// The value of one hexadecimal digit (0-9, a-f, A-F), or -1 for any other byte.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Removes leading and trailing bytes from 0 to 32.
ZYN_API std::string_view TrimView(std::string_view S);
inline std::string Trim(std::string_view S) {
    return std::string(TrimView(S));
}

// Reads a signed 32-bit integer: optional leading blanks, an optional sign,
// then decimal digits, or a hexadecimal form written "$1F" or "0x1F".
// Anything else raises EConvertError "'S' is not a valid integer value".
ZYN_API std::int32_t StrToInt(std::string_view S);

// The same, for the signed 64-bit range (lengths of large files).
std::int64_t StrToInt64(std::string_view S);

// The conversion error's message for S.
std::string InvalidIntegerMessage(std::string_view S);

// Whether Text holds Part at some position; an empty Part is never found.
inline bool Contains(std::string_view Text, std::string_view Part) {
    return !Part.empty() && Text.find(Part) != std::string_view::npos;
}

// Case-insensitive (ASCII) equality.
ZYN_API bool SameText(std::string_view A, std::string_view B);

} // namespace zyn
