/*
 * Turns a node tree into a readable dump, an exact dump or a size. The three functions share one
 * walk, which hands each node and its level to a callback that adds to the result. Pending nodes
 * wait in a vector, so a deep tree uses heap memory and not the call stack.
 */
#include "tests/xml/TreeDump.h"

#include <utility>
#include <vector>

namespace zyn::xmltest {

namespace {

// Calls Visit(node, level) in pre-order with an explicit stack.
template <typename F> void Walk(const TZynXMLNode& Root, F&& Visit) {
    std::vector<std::pair<const TZynXMLNode*, std::size_t>> stack{{&Root, 0}};
    while (!stack.empty()) {
        auto [node, level] = stack.back();
        stack.pop_back();
        Visit(*node, level);
        // Pushed last to first, so the first child is popped next and its whole subtree comes
        // before its sibling.
        for (int i = node->FChildren.Count() - 1; i >= 0; --i)
            stack.emplace_back(node->FChildren.Items(i), level + 1);
    }
}

} // namespace

std::string DumpTree(const TZynXMLNode& Root) {
    std::string out;
    Walk(Root, [&](const TZynXMLNode& n, std::size_t level) {
        out.append(level * 2, ' ');
        // Compared by address, so an unnamed node further down is not shown as a root.
        if (&n == &Root && n.FName.empty())
            out += "(root)";
        else
            out += n.FName.view();
        if (n.FSelfClosed)
            out += '/';
        if (!n.FAttributes.empty()) {
            out += " [";
            for (char c : n.FAttributes.view())
                out += c == '\r' ? '|' : c;
            out += ']';
        }
        if (!n.FValue.empty()) {
            out += " = \"";
            out += n.FValue.view();
            out += '"';
        }
        out += '\n';
    });
    return out;
}

std::string ExactTree(const TZynXMLNode& Root) {
    std::string out;
    Walk(Root, [&](const TZynXMLNode& n, std::size_t level) {
        out += std::to_string(level) + ' ' + n.Describe() + " upper(" + n.FUpperName.str() +
               ") self(" + (n.FSelfClosed ? "1" : "0") + ") children(" +
               std::to_string(n.FChildren.Count()) + ")";
        // Each node checks its children's links; Root's own parent is not examined.
        for (const TZynXMLNode* c : n.FChildren)
            if (c->FParent != &n)
                out += " BAD-PARENT";
        out += '\n';
    });
    return out;
}

TTreeSize MeasureTree(const TZynXMLNode& Root) {
    TTreeSize size;
    Walk(Root, [&](const TZynXMLNode&, std::size_t level) {
        ++size.Nodes;
        if (level > size.Depth)
            size.Depth = level;
    });
    // The walk counted Root too: for "<a><b/></a>" it counts 3, leaving 2 nodes at depth 2.
    --size.Nodes;
    return size;
}

} // namespace zyn::xmltest
