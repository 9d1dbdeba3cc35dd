#pragma once
// The parts of a status line as the client reads them, for an answer's
// status line and for a record's status text alike: a line that starts with
// "HTTP/" has its code in positions 10 to 13 (1-based, trimmed) and its
// reason phrase from position 14 (trimmed); any other line has code -1 and
// no reason phrase.
#include <cstdint>
#include <string>
#include <string_view>

namespace zyn {

// Raises EConvertError when the code positions do not hold a number.
std::int32_t StatusLineCode(std::string_view Line);
std::string StatusLineText(std::string_view Line);

} // namespace zyn
