#pragma once
// How the records find the DAV elements of an answer: by a part of the
// element's name, so that any namespace prefix ("D:", "lp1:" or none)
// matches, with letters compared as capitals.
#include "xml/ZynXML.h"

namespace zyn {

inline constexpr TFindOptions SubstringUpper{foSubstring, foUpperCase};
// The same below the node only: its own name is not looked at.
inline constexpr TFindOptions SubstringUpperSkipSelf{foSubstring, foUpperCase, foSkipSelf};

} // namespace zyn
