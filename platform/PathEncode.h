#pragma once
// Encoding of a local file name for use as the last segment of a request URI.
#include <string>
#include <string_view>

namespace zyn {

// What follows the last "/" or "\" (or drive ":") of a local path.
std::string ExtractFileName(std::string_view Path);

// Replaces every space, "*", "#", "%", "<", ">", "?" and every byte from 128
// to 255 by "%" and two upper-case hexadecimal digits; every other byte
// passes. "?" is escaped so that a name like "a?b.txt" cannot turn into the
// query of another resource's URI ("a") and overwrite that one.
std::string EncodeFileName(std::string_view Name);

} // namespace zyn
