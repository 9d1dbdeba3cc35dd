#pragma once
// Decoding of percent-escapes in the path of a URI.
#include "platform/Export.h"

#include <string>
#include <string_view>

namespace zyn {

// Replaces each "%" and the two hexadecimal digits after it by the byte they
// spell (1 to 255). An escape of 0, or a "%" followed by two characters that
// are not both hexadecimal digits, is dropped with both characters. A "%"
// with fewer than two characters after it, "+" (no space in a path) and every
// other byte are taken over unchanged. Nothing is converted between encodings.
ZYN_API std::string UrlDecode(std::string_view S);

} // namespace zyn
