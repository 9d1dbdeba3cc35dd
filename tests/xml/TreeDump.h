#pragma once
// Text forms of a node tree for comparing trees in tests: one line per node,
// indented two spaces per level, without nesting calls (trees may be deep).
#include "xml/ZynXML.h"

#include <cstddef>
#include <string>

namespace zyn::xmltest {

// Lines of the form: name, "/" when self-closed, " [attributes]" with each CR
// shown as "|", and " = \"value\"" when the value is not empty. The root's
// empty name shows as "(root)".
std::string DumpTree(const TZynXMLNode& Root);

// Every field of every node, upper-case name and parent links included, for
// comparing two trees byte for byte.
std::string ExactTree(const TZynXMLNode& Root);

// The number of nodes below Root and the deepest level reached (Root is 0).
struct TTreeSize {
    std::size_t Nodes = 0;
    std::size_t Depth = 0;
};
TTreeSize MeasureTree(const TZynXMLNode& Root);

} // namespace zyn::xmltest
