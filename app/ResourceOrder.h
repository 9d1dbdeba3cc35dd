#pragma once
// The order of the resource table: collections first, then names compared
// byte by byte with only a to z taken as capitals (no locale rules).
#include <string_view>

namespace zyn {

class TResource;

// Negative, zero or positive as A sorts before, with or after B.
int CompareNames(std::string_view A, std::string_view B);
// The same for two table rows, given whether each is a collection.
int CompareListOrder(bool DirA, std::string_view NameA, bool DirB, std::string_view NameB);
int CompareResources(const TResource& A, const TResource& B);

} // namespace zyn
