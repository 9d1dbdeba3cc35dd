#pragma once
// Encoding of names and paths for the request line: a local file name or a
// typed collection name as one segment of a request URI, and a whole path
// made into a valid request target.
#include "platform/Export.h"

#include <string>
#include <string_view>

namespace zyn {

// What follows the last "/" of a local path. Only "/" separates directories
// here; ":" and "\" are ordinary bytes of a name.
ZYN_API std::string ExtractFileName(std::string_view Path);

// Name as one path segment: every byte that may not stand in a segment, or
// that would change what the URI names, becomes "%" and two upper-case
// hexadecimal digits. Those are the control bytes, space, DEL, the bytes
// from 128 to 255, and """ "#" "%" "*" "/" ":" "<" ">" "?" "[" "\" "]" "^"
// "`" "{" "|" "}". So "a?b.txt" cannot turn into the query of "a", "x/../y"
// cannot climb out of the base path, and a typed "%20" stays three
// characters. Every other byte passes.
ZYN_API std::string EncodeFileName(std::string_view Name);

// Path made into a valid request target: the control bytes, space, DEL, the
// bytes from 128 to 255, """ "#" "<" ">" "\" "^" "`" "{" "|" "}", and a "%"
// that does not begin a "%XX" triplet are percent-encoded; existing
// triplets and every other byte are left as they are. A path that is valid
// already comes back unchanged, so a path taken from a listed href goes out
// as the server sent it.
ZYN_API std::string EncodeRequestTarget(std::string_view Path);

} // namespace zyn
