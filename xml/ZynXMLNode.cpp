// The node tree: owned texts, the owning child lists, the name searches and
// the parsing of one tag into name, attributes and self-closed flag.
#include "xml/LoadStamp.h"
#include "xml/MarkupText.h"
#include "xml/XmlLimits.h"
#include "xml/ZynXML.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <vector>

namespace zyn {

static_assert(sizeof(TXmlText) == sizeof(void*), "a text is one pointer wide");
static_assert(sizeof(TZynXMLNodes) == sizeof(void*), "a child list is one pointer wide");

namespace xml {

namespace {
std::atomic<std::uint64_t> OwnedStorage{0};
} // namespace

std::uint64_t OwnedStorageCount() noexcept {
    return OwnedStorage.load(std::memory_order_relaxed);
}
void CountOwnedStorage() noexcept {
    OwnedStorage.fetch_add(1, std::memory_order_relaxed);
}

} // namespace xml

// ---- TXmlText

const TXmlText::TEmpty TXmlText::Empty = {0, {0, 0, 0, 0}};

void TXmlText::Release() noexcept {
    ::operator delete(const_cast<char*>(Head()));
    FBits = EmptyBits();
}

void TXmlText::Share(const char* NewHead) noexcept {
    if (Owned())
        Release();
    FBits = reinterpret_cast<std::uintptr_t>(NewHead);
}

void TXmlText::assign(std::string_view S) {
    if (S.empty()) {
        clear();
        return;
    }
    if (S.size() > xml::MaxTextSize)
        xml::RaiseTextTooLong(xml::MaxTextSize);
    char* head = static_cast<char*>(::operator new(HeadSize + S.size() + 1));
    xml::CountOwnedStorage();
    const auto n = static_cast<std::uint32_t>(S.size());
    std::memcpy(head, &n, sizeof n);
    std::memcpy(head + HeadSize, S.data(), S.size());
    head[HeadSize + S.size()] = '\0';
    if (Owned())
        Release();
    FBits = reinterpret_cast<std::uintptr_t>(head) | 1;
}

void TXmlText::clear() noexcept {
    if (Owned())
        Release();
    FBits = EmptyBits();
}

// ---- TZynXMLNodes

TZynXMLNodes::THead TZynXMLNodes::EmptyHead = {0, 0};

TZynXMLNodes::~TZynXMLNodes() {
    Clear();
}

TZynXMLNode* TZynXMLNodes::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    return Slots()[Index];
}

int TZynXMLNodes::Add(TZynXMLNode* Node) {
    if (FHead->Count >= FHead->Capacity) { // full, or not the list's own storage
        const std::uint32_t count = FHead->Count;
        const std::uint32_t capacity = count < 4 ? 4 : count * 2;
        auto* head = static_cast<THead*>(
            ::operator new(sizeof(THead) + sizeof(TZynXMLNode*) * std::size_t(capacity)));
        xml::CountOwnedStorage();
        head->Count = count;
        head->Capacity = capacity;
        if (count)
            std::memcpy(reinterpret_cast<TZynXMLNode**>(head + 1), Slots(),
                        sizeof(TZynXMLNode*) * count);
        FreeStorage(FHead);
        FHead = head;
    }
    Slots()[FHead->Count] = Node;
    return static_cast<int>(FHead->Count++);
}

TZynXMLNodes::THead* TZynXMLNodes::Detach() noexcept {
    THead* head = FHead;
    FHead = &EmptyHead;
    return head;
}

void TZynXMLNodes::FreeStorage(THead* Head) noexcept {
    if (Head->Capacity != 0)
        ::operator delete(Head);
}

namespace {

// Ends one node whose children are already gone.
void FreeLeaf(TZynXMLNode* Node, bool InArena) {
    if (InArena)
        Node->TZynXMLNode::~TZynXMLNode(); // the reader's storage is released with the reader
    else
        delete Node;
}

} // namespace

void TZynXMLNodes::Clear() {
    if (FHead->Count == 0) {
        FreeStorage(Detach());
        return;
    }
    if (FHead->Capacity == 0) {
        // A reader's list: its stamp stands in front of it.
        const xml::TLoadStamp* stamp;
        std::memcpy(&stamp, reinterpret_cast<const char*>(FHead) - sizeof stamp, sizeof stamp);
        if (xml::Untouched(*stamp)) {
            // Nothing below owns anything; the storage goes with the reader's.
            Detach();
            return;
        }
    }
    // Subtrees are freed with an explicit stack, children before their
    // parent and the last sibling first, so that a tree of any depth is freed
    // without nesting calls.
    std::vector<TZynXMLNode*> pending(begin(), end());
    while (!pending.empty()) {
        TZynXMLNode* node = pending.back();
        if (node->FChildren.Count() == 0) {
            pending.pop_back();
            FreeLeaf(node, node->FInArena);
            continue;
        }
        THead* children = node->FChildren.Detach();
        TZynXMLNode** slots = reinterpret_cast<TZynXMLNode**>(children + 1);
        pending.insert(pending.end(), slots, slots + children->Count);
        FreeStorage(children);
    }
    FreeStorage(Detach());
}

// ---- TZynXMLNode

TZynXMLNode::~TZynXMLNode() = default;

void TZynXMLNode::AddChild(TZynXMLNode* Child) {
    FChildren.Add(Child);
    Child->FParent = this;
}

void TZynXMLNode::Clear() {
    FChildren.Clear();
    FName.clear();
    FUpperName.clear();
    FParent = nullptr;
}

void TZynXMLNode::SetName(std::string_view Value) {
    if (FName.view() == Value)
        return;
    FName.assign(Value);
    std::string upper(Value);
    for (char& c : upper)
        c = xml::Upper(c);
    FUpperName.assign(upper);
}

namespace {

// Whether Needle occurs in Hay; an empty Needle never does. The names and
// search texts are a few bytes long, so a plain loop beats the library's
// general search.
inline bool Contains(std::string_view Hay, std::string_view Needle) {
    const std::size_t m = Needle.size();
    if (m == 0 || m > Hay.size())
        return false;
    const char* h = Hay.data();
    const char* n = Needle.data();
    const char first = n[0];
    for (const char* last = h + (Hay.size() - m); h <= last; ++h) {
        if (*h != first)
            continue;
        std::size_t k = 1;
        while (k < m && h[k] == n[k])
            ++k;
        if (k == m)
            return true;
    }
    return false;
}

} // namespace

bool TZynXMLNode::NameContains(std::string_view Text) const {
    return Contains(FUpperName.view(), Text);
}

namespace {

// Whether Name, upper-cased when Upper holds, equals Text or (Substring)
// holds it at some position. Text is already upper-cased when Upper holds.
bool NameMatches(std::string_view Name, std::string_view Text, bool Substring, bool Upper) {
    if (!Upper) {
        if (Substring)
            return Contains(Name, Text);
        return Name == Text;
    }
    auto sameAt = [&](std::size_t At) {
        for (std::size_t i = 0; i < Text.size(); ++i)
            if (xml::Upper(Name[At + i]) != Text[i])
                return false;
        return true;
    };
    if (!Substring)
        return Name.size() == Text.size() && sameAt(0);
    if (Text.empty() || Text.size() > Name.size())
        return false;
    for (std::size_t at = 0; at + Text.size() <= Name.size(); ++at)
        if (sameAt(at))
            return true;
    return false;
}

} // namespace

// The test of one node. A node whose two names both sit in a reader's shared
// storage (or are both empty) got them together from that reader, so its
// upper-case name is exactly its name upper-cased and can be compared as it
// stands. Any name set otherwise is owned and is upper-cased here.
inline bool TZynXMLNode::Matches(std::string_view Text, bool Substring, bool Upper) const {
    if (Upper && !FName.Owned() && !FUpperName.Owned() && FName.size() == FUpperName.size())
        return Substring ? Contains(FUpperName.view(), Text) : FUpperName.view() == Text;
    return NameMatches(FName.view(), Text, Substring, Upper);
}

namespace {

// The pre-order walk of the name searches, below Root (not Root itself)
// under the shared budget: the child at index i of a node searched with
// depth D is searched with D - 1 - i, and a search with a depth below 1
// tests nothing. Visit is called with each node reached and ends the walk
// by answering true. The walk keeps its own stack, at most as deep as the
// budget allows, so a deep tree never nests calls.
template <class TVisit>
const TZynXMLNode* WalkBelow(const TZynXMLNode& Root, std::int32_t Depth, TVisit&& Visit) {
    struct TFrame {
        const TZynXMLNode* Node;
        std::int32_t Depth;
        std::int32_t Next;
    };
    constexpr std::size_t InlineFrames = 32;
    TFrame inlineFrames[InlineFrames];
    std::vector<TFrame> moreFrames;
    TFrame* frames = inlineFrames;
    std::size_t top = 0;
    frames[top++] = {&Root, Depth, 0};
    while (top > 0) {
        TFrame& f = frames[top - 1];
        const std::int32_t childDepth = f.Depth - 1 - f.Next;
        if (childDepth < 1 || f.Next >= f.Node->FChildren.Count()) {
            --top;
            continue;
        }
        const TZynXMLNode* child = f.Node->FChildren.begin()[f.Next++];
        if (Visit(child))
            return child;
        if (childDepth < 2 || child->FChildren.Count() == 0)
            continue;
        if (top == InlineFrames && frames == inlineFrames) {
            moreFrames.assign(inlineFrames, inlineFrames + InlineFrames);
            frames = moreFrames.data();
        }
        if (frames != inlineFrames) {
            moreFrames.resize(top + 1);
            frames = moreFrames.data();
        }
        frames[top++] = {child, childDepth, 0};
    }
    return nullptr;
}

} // namespace

TZynXMLNode* TZynXMLNode::FindNode(std::string_view Text, TFindOptions Options,
                                   std::int32_t Depth) {
    if (Depth < 1)
        return nullptr;
    const bool upper = Options.Contains(foUpperCase);
    const bool substring = Options.Contains(foSubstring);
    // Texts are usually passed upper-case already (":HREF"): no copy then.
    std::string upperText;
    if (upper &&
        std::any_of(Text.begin(), Text.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        upperText.assign(Text);
        for (char& c : upperText)
            c = xml::Upper(c);
        Text = upperText;
    }
    if (!Options.Contains(foSkipSelf) && Matches(Text, substring, upper))
        return this;
    const TZynXMLNode* found = WalkBelow(*this, Depth, [&](const TZynXMLNode* Node) {
        return Node->Matches(Text, substring, upper);
    });
    // The tree is this node's own: what is found below it is as writable as it.
    return const_cast<TZynXMLNode*>(found);
}

void TZynXMLNode::FindNodes(const std::string_view* Texts, std::size_t Count, std::int32_t Depth,
                            const TZynXMLNode** Found) const {
    // One walk, each node tested against every text not found yet, so that
    // each result is the first in the order FindNode takes.
    std::size_t left = 0;
    for (std::size_t i = 0; i < Count; ++i) {
        Found[i] = nullptr;
        if (Depth >= 1 && !Texts[i].empty())
            ++left;
    }
    auto test = [&](const TZynXMLNode* Node) {
        for (std::size_t i = 0; i < Count; ++i)
            if (Found[i] == nullptr && !Texts[i].empty() && Node->Matches(Texts[i], true, true)) {
                Found[i] = Node;
                --left;
            }
        return left == 0;
    };
    if (left == 0 || test(this))
        return;
    WalkBelow(*this, Depth, test);
}

void TZynXMLNode::ParseTag(std::string_view TagText) {
    const xml::TTagParts parts = xml::SplitTag(TagText);
    FSelfClosed = parts.SelfClosed;
    SetName(parts.Name);
    ParseAttributes(parts.Attributes);
}

void TZynXMLNode::ParseAttributes(std::string_view AttrText) {
    std::string out(FAttributes.view());
    std::string scratch;
    const std::size_t before = out.size();
    xml::AppendAttributeEntries(AttrText, out, scratch);
    if (out.size() != before)
        FAttributes.assign(out);
}

std::string TZynXMLNode::Describe() const {
    std::string out;
    out.reserve(FName.size() + FAttributes.size() + FValue.size() + 32);
    out += '[';
    out += FName.view();
    out += "] Attributes (";
    out += FAttributes.view();
    out += ") Value (";
    out += FValue.view();
    out += ')';
    return out;
}

} // namespace zyn
