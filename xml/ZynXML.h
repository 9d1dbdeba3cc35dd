#pragma once
// ZynXML: a node tree of the elements of an XML text, searched by upper-cased
// name (any namespace prefix) instead of resolved namespaces, and a forgiving
// single-pass reader that builds the tree from a byte stream.
#include "platform/EnumSet.h"
#include "platform/Export.h"
#include "platform/Streams.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zyn {

// One text of a node (name, upper-cased name, attributes, value): a byte
// string with a length, one pointer wide so that a listing's millions of
// nodes stay small. The bytes are either its own (texts set through assign)
// or shared storage of the reader that built the tree, which lives exactly as
// long as that tree. Copies always own their bytes, so a copy stays valid
// after the tree is gone.
class ZYN_API TXmlText {
public:
    TXmlText() noexcept : FBits(EmptyBits()) {}
    TXmlText(const TXmlText& Other) : TXmlText() { assign(Other.view()); }
    TXmlText& operator=(const TXmlText& Other) {
        if (this != &Other)
            assign(Other.view());
        return *this;
    }
    ~TXmlText() {
        if (Owned())
            Release();
    }

    std::string_view view() const noexcept { return std::string_view(data(), size()); }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const noexcept { return size() == 0; }
    std::size_t size() const noexcept {
        std::uint32_t n;
        std::memcpy(&n, Head(), sizeof n);
        return n;
    }
    // The bytes, followed by a NUL byte.
    const char* data() const noexcept { return Head() + HeadSize; }
    void assign(std::string_view S);
    void clear() noexcept;
    friend bool operator==(const TXmlText& A, std::string_view B) noexcept { return A.view() == B; }

    // Storage layout: a 32-bit length, the bytes, a NUL byte. FBits points at
    // the length; its lowest bit tells that the storage is this text's own.
    static constexpr std::size_t HeadSize = 4;

private:
    friend class TXmlBuilder;
    friend class TZynXMLNode;
    struct TEmpty {
        alignas(8) std::uint32_t Size;
        char Nul[4];
    };
    static const TEmpty Empty;
    static std::uintptr_t EmptyBits() noexcept { return reinterpret_cast<std::uintptr_t>(&Empty); }
    const char* Head() const noexcept {
        return reinterpret_cast<const char*>(FBits & ~std::uintptr_t(1));
    }
    bool Owned() const noexcept { return (FBits & 1) != 0; }
    void Release() noexcept;
    // Points the text at shared storage laid out as above (not freed here).
    void Share(const char* Head) noexcept;

    std::uintptr_t FBits;
};

enum TFindOption : std::uint8_t { foSubstring = 0, foUpperCase = 1, foSkipSelf = 2 };
// Bit values: foSubstring 1, foUpperCase 2, foSkipSelf 4.
using TFindOptions = TEnumSet<TFindOption>;

class TZynXMLNode;

// The children of a node, in document order; owns them. One pointer wide:
// the count and capacity sit in front of the items.
class ZYN_API TZynXMLNodes {
public:
    TZynXMLNodes() noexcept : FHead(&EmptyHead) {}
    TZynXMLNodes(const TZynXMLNodes&) = delete;
    TZynXMLNodes& operator=(const TZynXMLNodes&) = delete;
    ~TZynXMLNodes();

    int Count() const noexcept { return static_cast<int>(FHead->Count); }
    // Raises std::out_of_range for an index outside 0 .. Count-1.
    TZynXMLNode* Items(int Index) const;
    // Appends and takes ownership; returns the new index.
    int Add(TZynXMLNode* Node);
    // Frees the nodes from the last to the first, then empties the list.
    void Clear();

    TZynXMLNode* const* begin() const noexcept { return Slots(); }
    TZynXMLNode* const* end() const noexcept { return Slots() + FHead->Count; }

private:
    friend class TXmlBuilder;
    friend class TZynXMLReader;
    struct THead {
        std::uint32_t Count;
        // 0 when the storage is not the list's own: the shared empty head, or
        // a reader's storage (with the reader's stamp in front of the head).
        // The first Add then moves the items out.
        std::uint32_t Capacity;
    };
    static THead EmptyHead;
    TZynXMLNode** Slots() const noexcept { return reinterpret_cast<TZynXMLNode**>(FHead + 1); }
    // Hands the items over and leaves the list empty.
    THead* Detach() noexcept;
    static void FreeStorage(THead* Head) noexcept;

    THead* FHead;
};

// One element, declaration or processing instruction of a text. Nodes of a
// reader's tree are owned by that tree and valid until the reader's next
// load or its destruction; a node made with new is owned by the list it is
// added to (AddChild) and freed with it.
class ZYN_API TZynXMLNode {
public:
    TZynXMLNode() = default;
    TZynXMLNode(const TZynXMLNode&) = delete;
    TZynXMLNode& operator=(const TZynXMLNode&) = delete;
    virtual ~TZynXMLNode();

    TXmlText FName;      // as the tag writes it, prefix included
    TXmlText FUpperName; // FName with a..z upper-cased
    TZynXMLNode* FParent = nullptr;
    TZynXMLNodes FChildren;
    TXmlText FAttributes; // name=value entries joined by CR
    TXmlText FValue;      // trimmed text
    bool FSelfClosed = false;

    // Appends Child (taking ownership) and sets its FParent to this node.
    virtual void AddChild(TZynXMLNode* Child);
    // Frees all children, empties the names and forgets the parent.
    void Clear();
    // Sets FName and its upper-cased copy FUpperName.
    void SetName(std::string_view Value);
    // Whether the upper-cased name holds Text (passed upper-case, such as
    // ":RESPONSE"); an empty Text is never found.
    bool NameContains(std::string_view Text) const;
    // Depth-first (pre-order) search for a name equal to Text or, with
    // foSubstring, holding it; foUpperCase compares upper-cased forms and
    // foSkipSelf leaves this node untested. Depth is a shared budget: the
    // child at index i of a node costs i + 1, and a node is tested while the
    // costs on its path stay below Depth. nullptr when nothing matches.
    // Never raises.
    TZynXMLNode* FindNode(std::string_view Text, TFindOptions Options, std::int32_t Depth);
    const TZynXMLNode* FindNode(std::string_view Text, TFindOptions Options,
                                std::int32_t Depth) const {
        return const_cast<TZynXMLNode*>(this)->FindNode(Text, Options, Depth);
    }
    // FindNode with foSubstring and foUpperCase for several texts in one
    // walk: Found[i] is what FindNode(Texts[i], {foSubstring, foUpperCase},
    // Depth) gives. Texts are passed upper-case.
    void FindNodes(const std::string_view* Texts, std::size_t Count, std::int32_t Depth,
                   const TZynXMLNode** Found) const;
    // Sets FSelfClosed, the name and the attributes from one whole tag
    // ("<" ... ">"); any text is accepted.
    void ParseTag(std::string_view TagText);
    // Appends the name=value entries of AttrText to FAttributes (CR between).
    void ParseAttributes(std::string_view AttrText);
    // "[name] Attributes (attrs) Value (value)"
    std::string Describe() const;

private:
    friend class TZynXMLNodes;
    friend class TXmlBuilder;
    // The name test of FindNode; Text is upper-cased when Upper holds.
    bool Matches(std::string_view Text, bool Substring, bool Upper) const;
    // Built by a reader in its own storage: ended by the destructor alone,
    // never by delete.
    bool FInArena = false;
};

class TXmlBuilder;

// A tree taken over from a reader (TZynXMLReader::TakeTree): a root of its
// own with the nodes of one load below it, and the storage they live in. It
// lives as long as this object, whatever the reader loads meanwhile and
// whether or not the reader still exists.
class ZYN_API TZynXMLTree {
public:
    TZynXMLTree();
    ~TZynXMLTree();
    TZynXMLTree(const TZynXMLTree&) = delete;
    TZynXMLTree& operator=(const TZynXMLTree&) = delete;

    // An unnamed node with the root's text and attributes and its children.
    const TZynXMLNode& Root() const noexcept { return *FRoot; }

private:
    friend class TZynXMLReader;
    // Declared first, so the nodes go before the storage they live in.
    std::unique_ptr<TXmlBuilder> FStorage;
    std::unique_ptr<TZynXMLNode> FRoot;
};

// A forgiving single-pass reader: any bytes give a tree below FRoot (an
// unnamed node owned by the reader, the same object for every load); the
// shape of its input never makes it fail. Only a name or text longer than
// 4294967295 bytes, which no tree can hold, stops a load, with an
// EProtocolError (as does running out of memory). Entity and character
// references in texts and attribute values are decoded; CR and LF bytes are
// dropped; comments, CDATA and other "<!" constructs are skipped; namespaces
// are not resolved. One reader, one thread.
class ZYN_API TZynXMLReader {
public:
    TZynXMLReader();
    ~TZynXMLReader();
    TZynXMLReader(const TZynXMLReader&) = delete;
    TZynXMLReader& operator=(const TZynXMLReader&) = delete;

    // Frees the previous tree and reads Stream from its position into FRoot.
    // Afterwards the position stands after the last byte consumed.
    void LoadFromStream(TStream& Stream);

    // Reading a text while it is still being appended to one block of
    // memory, such as a memory stream that an answer is being written into,
    // so that the reading keeps pace with the arrival. BeginAppended frees
    // the previous tree; ReadAppended reads what it can of the block's first
    // Size bytes (the block may have moved since the last call);
    // EndAppended reads the rest as the end of the text. The tree is then
    // the one that LoadFromStream gives for the whole block from its first
    // byte, and reading it costs about what that load costs, however the
    // pieces cut the text: an unfinished construct is never read again. A
    // reading that raises is abandoned. AbandonAppended, after BeginAppended,
    // drops what was read and leaves an empty tree, the root's text and
    // FCurrent as they were before.
    void BeginAppended();
    void ReadAppended(const char* Memory, std::size_t Size);
    void EndAppended(const char* Memory, std::size_t Size);
    void AbandonAppended();

    // Hands the tree of the last load over, its nodes and their storage,
    // without copying anything: the nodes stay where they are and the next
    // load builds in storage of its own. FRoot is left without children,
    // with its text and attributes. Not while appended pieces are read.
    std::unique_ptr<TZynXMLTree> TakeTree();

    // Reading appended pieces without keeping them: the bytes of the block
    // read so far are forgotten, and how many they were is returned. The
    // block passed to the next ReadAppended or EndAppended must then begin
    // with the byte that followed them; what a later step needs of the
    // earlier bytes is held by the reader.
    std::size_t DropAppended();

    // Streaming the children of one element instead of keeping them. While
    // a sink is set, the loads that follow find, as its start tag is read,
    // the element that FindNode(ParentText, {foSubstring, foUpperCase},
    // Depth) from FRoot finds in the finished tree; each child element of it
    // is passed to Sink as soon as it is complete (its end tag read, its tag
    // self-closed, or the text ended), with all its subtree, and is then
    // dropped from the tree, its storage serving the next child. So a text
    // of any number of such children holds one of them at a time. The rest
    // of the tree is kept as usual. An error raised by Sink ends the load as
    // a failed one. A null Sink or an empty ParentText turns streaming off.
    using TChildSink = std::function<void(const TZynXMLNode& Child)>;
    void SetChildSink(std::string_view ParentText, std::int32_t Depth, TChildSink Sink);

    std::unique_ptr<TZynXMLNode> FRoot;
    TZynXMLNode* FCurrent = nullptr;

    // Limits for the loads that follow, 0 (the default) for none: the most
    // elements open one inside the other, and the most bytes the storage of
    // the tree may take. Past either a load stops with EProtocolError
    // ("XML nesting deeper than N levels", "XML tree larger than N bytes"),
    // its storage freed and the tree left empty, as after any failed load.
    std::int64_t FMaxDepth = 0;
    std::int64_t FMaxTreeBytes = 0;
    // About the bytes the tree of the last load (or the one being read)
    // takes: its storage and the scanner's lists of open elements.
    std::size_t TreeBytes() const;

private:
    // The scanner and the storage of the nodes and texts of the last load.
    std::unique_ptr<TXmlBuilder> FBuilder;
    struct TAbandoned {
        TZynXMLNode* Current;
        std::string Value, Attributes;
    };
    // Kept while appended pieces are read.
    std::unique_ptr<TAbandoned> FAbandoned;
};

} // namespace zyn
