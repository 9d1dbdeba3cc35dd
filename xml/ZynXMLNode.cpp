// Placeholder bodies, replaced by the node tree's real implementation.
#include "xml/ZynXML.h"

#include <stdexcept>

namespace zyn {

TZynXMLNodes::~TZynXMLNodes() { Clear(); }
TZynXMLNode* TZynXMLNodes::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("List index out of bounds");
    return FItems[static_cast<std::size_t>(Index)];
}
int TZynXMLNodes::Add(TZynXMLNode* Node) {
    FItems.push_back(Node);
    return Count() - 1;
}
void TZynXMLNodes::Clear() {
    while (!FItems.empty()) {
        delete FItems.back();
        FItems.pop_back();
    }
}
TZynXMLNode::~TZynXMLNode() = default;
void TZynXMLNode::AddChild(TZynXMLNode* Child) {
    FChildren.Add(Child);
    Child->FParent = this;
}
void TZynXMLNode::Clear() {}
void TZynXMLNode::SetName(std::string_view) {}
bool TZynXMLNode::NameContains(std::string_view) const { return false; }
TZynXMLNode* TZynXMLNode::FindNode(std::string_view, TFindOptions, std::int32_t) { return nullptr; }
void TZynXMLNode::ParseTag(std::string_view) {}
void TZynXMLNode::ParseAttributes(std::string_view) {}
std::string TZynXMLNode::Describe() const { return {}; }

} // namespace zyn
