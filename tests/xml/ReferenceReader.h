#pragma once
// A model of the stream reader that follows its rules one byte at a time: a
// read call per byte, the character primitives NextChar, SkipTo and
// SkipToPair on a current byte and a buffer, and one step after the other.
// Slow and plain, it serves as the yardstick for the fast reader on any input.
#include "xml/ZynXML.h"

namespace zyn::xmltest {

// Frees Root's children and reads Stream from its position into Root.
void ReferenceLoad(TZynXMLNode& Root, TStream& Stream);

} // namespace zyn::xmltest
