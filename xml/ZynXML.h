#pragma once
// ZynXML: a node tree of the elements of an XML text, searched by upper-cased
// name (any namespace prefix) instead of resolved namespaces, and a forgiving
// single-pass reader that builds the tree from a byte stream.
#include "platform/SmallSet.h"
#include "platform/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zyn {

// One text of a node (name, upper-cased name, attributes, value).
class TXmlText {
public:
    TXmlText() = default;
    std::string_view view() const { return FText; }
    operator std::string_view() const { return FText; }
    std::string str() const { return FText; }
    bool empty() const { return FText.empty(); }
    std::size_t size() const { return FText.size(); }
    const char* data() const { return FText.data(); }
    void assign(std::string_view S) { FText.assign(S.data(), S.size()); }
    void clear() { FText.clear(); }
    friend bool operator==(const TXmlText& A, std::string_view B) { return A.view() == B; }

private:
    std::string FText;
};

enum TFindOption : std::uint8_t { foSubstring = 0, foUpperCase = 1, foSkipSelf = 2 };
// Bit values: foSubstring 1, foUpperCase 2, foSkipSelf 4.
using TFindOptions = TSmallSet<TFindOption>;

class TZynXMLNode;

// The children of a node, in document order; owns them.
class TZynXMLNodes {
public:
    TZynXMLNodes() = default;
    TZynXMLNodes(const TZynXMLNodes&) = delete;
    TZynXMLNodes& operator=(const TZynXMLNodes&) = delete;
    ~TZynXMLNodes();

    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises std::out_of_range for an index outside 0 .. Count-1.
    TZynXMLNode* Items(int Index) const;
    // Appends and takes ownership; returns the new index.
    int Add(TZynXMLNode* Node);
    // Frees the nodes from the last to the first, then empties the list.
    void Clear();

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<TZynXMLNode*> FItems;
};

class TZynXMLNode {
public:
    TZynXMLNode() = default;
    TZynXMLNode(const TZynXMLNode&) = delete;
    TZynXMLNode& operator=(const TZynXMLNode&) = delete;
    virtual ~TZynXMLNode();

    TXmlText FName;       // as the tag writes it, prefix included
    TXmlText FUpperName;  // FName with a..z upper-cased
    TZynXMLNode* FParent = nullptr;
    TZynXMLNodes FChildren;
    TXmlText FAttributes; // name=value entries joined by CR
    TXmlText FValue;      // trimmed text
    bool FSelfClosed = false;

    virtual void AddChild(TZynXMLNode* Child);
    // Frees all children, empties the names and forgets the parent.
    void Clear();
    void SetName(std::string_view Value);
    bool NameContains(std::string_view Text) const;
    // Depth-first search under a shared budget; nullptr when nothing matches.
    TZynXMLNode* FindNode(std::string_view Text, TFindOptions Options, std::int32_t Depth);
    const TZynXMLNode* FindNode(std::string_view Text, TFindOptions Options, std::int32_t Depth) const {
        return const_cast<TZynXMLNode*>(this)->FindNode(Text, Options, Depth);
    }
    void ParseTag(std::string_view TagText);
    void ParseAttributes(std::string_view AttrText);
    // "[name] Attributes (attrs) Value (value)"
    std::string Describe() const;
};

class TZynXMLReader {
public:
    TZynXMLReader();
    ~TZynXMLReader();
    TZynXMLReader(const TZynXMLReader&) = delete;
    TZynXMLReader& operator=(const TZynXMLReader&) = delete;

    // Frees the previous tree and reads Stream from its position into FRoot.
    // Never fails; afterwards the position stands after the last byte consumed.
    void LoadFromStream(TStream& Stream);

    std::unique_ptr<TZynXMLNode> FRoot;
    TZynXMLNode* FCurrent = nullptr;
};

} // namespace zyn
