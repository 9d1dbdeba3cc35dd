// The forgiving stream reader. One step of the scanner (ParseLevel) reads the
// text up to the next "<" into the current node and then one construct: a
// comment, section or other "<!" declaration (skipped), an end tag (back to
// the parent, whatever its name) or a start tag (a new child, which becomes
// the current node unless its tag is self-closed). The steps run in a loop,
// so the stack stays flat whatever the input.
//
// CR and LF bytes never count: they are passed over wherever the scanner
// looks at a byte, and removed from every text it stores.
//
// The scanner works on a window of bytes: the whole rest of a memory
// stream, or a buffer refilled from any other stream, or a block that an
// answer is still being appended to. A step that runs off the end of its
// window is suspended: it keeps how far it got (which construct, where its
// "<" and name stand, up to where it has searched) and goes on from there
// once more bytes are in, so that a construct of any length is looked at
// once, however many pieces it arrives in.
#include "xml/LoadStamp.h"
#include "xml/MarkupText.h"
#include "xml/XmlArena.h"
#include "xml/XmlIntern.h"
#include "xml/XmlLimits.h"
#include "xml/XmlScan.h"
#include "xml/ZynXML.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace zyn {

class TXmlBuilder {
public:
    void Load(TZynXMLNode& Root, TStream& Stream);
    // The text in pieces, appended to one block of memory.
    void BeginAppended(TZynXMLNode& Root);
    void ReadAppended(const char* Memory, std::size_t Size, bool Eof);
    void AbandonAppended();
    // Frees the storage of a load that failed; the root holds nothing of it.
    void ReleaseStorage();
    // Limits for the loads from the next one on; 0 for none. The names'
    // storage counts against the same limit as the rest.
    void SetLimits(std::size_t MaxDepth, std::size_t MaxTreeBytes) {
        FMaxOpen = MaxDepth == 0 ? SIZE_MAX : MaxDepth;
        FArena.SetLimit(MaxTreeBytes, &FNameArena);
        FNameArena.SetLimit(MaxTreeBytes, &FArena);
    }
    std::size_t TreeBytes() const {
        return FArena.Reserved() + FNameArena.Reserved() +
               FPending.capacity() * sizeof(TZynXMLNode*) +
               FOpen.capacity() * sizeof(std::uint32_t) + FNames.Bytes() + FAttributes.Bytes();
    }
    std::size_t DropAppended();
    void SetChildSink(std::string_view ParentText, std::int32_t Depth,
                      TZynXMLReader::TChildSink Sink);
    void TakeSinkFrom(TXmlBuilder& Other) {
        FSink = std::move(Other.FSink);
        FSinkText = std::move(Other.FSinkText);
        FSinkDepth = Other.FSinkDepth;
    }

private:
    enum class TStop { Continue, Finished, NeedMore };

    void Begin(TZynXMLNode& Root);
    void LoadBuffered(TStream& Stream);
    void Finish();
    TStop Scan(const char*& P, const char* End, bool Eof);
    TStop ParseLevel(TZynXMLNode*& Node, const char*& P, const char* End, bool Eof);

    // The stages of one step. P is the step's start; From is where the
    // stage's search begins (later than its natural start when the stage
    // goes on after a suspension).
    TStop Text(TZynXMLNode*& Node, const char*& P, const char* From, const char* End, bool Eof);
    TStop Markup(TZynXMLNode*& Node, const char*& P, const char* Lt, const char* From,
                 const char* End, bool Eof);
    TStop Bang(TZynXMLNode*& Node, const char*& P, const char* From, const char* End, bool Eof);
    TStop Skipped(TZynXMLNode*& Node, const char*& P, char Kind, const char* From, const char* End,
                  bool Eof);
    TStop EndTag(TZynXMLNode*& Node, const char*& P, const char* From, const char* End, bool Eof);
    TStop StartTag(TZynXMLNode*& Node, const char*& P, const char* Lt, const char* C,
                   const char* End, bool Eof);
    TStop ResumeStartTag(TZynXMLNode*& Node, const char*& P, const char* Lt, const char* C,
                         const char* From, const char* End, bool Eof);
    TStop FastTag(TZynXMLNode*& Node, const char*& P, const char* C, const char* Q, const char* Gt);
    TStop SlowTag(TZynXMLNode*& Node, const char*& P, const char* C, const char* Gt);
    TStop SuspendTag(const char*& P, const char* Lt, const char* C, const char* End, bool Eof);
    TStop Resume(TZynXMLNode*& Node, const char*& P, const char* End, bool Eof);

    // A step that ran off the end of its window: which stage it was in and
    // how far it got, as offsets from the step's start (the window's bytes
    // before End stay as they are, though the window may move).
    enum class TPhase : std::uint8_t { Text, Markup, Bang, Skipped, EndTag, StartTag };
    struct TSuspended {
        bool Active = false;
        TPhase Phase = TPhase::Text;
        char Kind = 0;      // Skipped: the byte after "<!"
        std::size_t Lt = 0; // Markup, StartTag: the "<"
        std::size_t C = 0;  // StartTag: the first byte after "<" and line breaks
        std::size_t At = 0; // where the search goes on
    };
    TStop Suspend(TPhase Phase, const char* P, const char* End) {
        FSuspended.Active = true;
        FSuspended.Phase = Phase;
        FSuspended.At = static_cast<std::size_t>(End - P);
        return TStop::NeedMore;
    }

    // The character primitives. NextChar: the first byte at or after P that
    // is no line break. SkipTo: the first Terminator at or after P, nullptr
    // when the window holds none. SkipToPair: the first ">" at or after P
    // whose two preceding bytes (line breaks passed over) are First, Second.
    static const char* NextChar(const char* P, const char* End) {
        while (P < End && xml::IsBreak(*P))
            ++P;
        return P;
    }
    static const char* SkipTo(const char* P, const char* End, char Terminator) {
        return xml::FindByte(P, End, Terminator);
    }
    static const char* SkipToPair(const char* P, const char* End, char First, char Second);

    // The window ended before the construct did: at the end of the stream
    // the scan ends there, otherwise the step waits for more bytes.
    static TStop WindowEnded(const char*& P, const char* End, bool Eof) {
        if (!Eof)
            return TStop::NeedMore;
        P = End;
        return TStop::Finished;
    }

    // A new node below Parent; a child of the streamed element begins the
    // storage that is handed back once the child has gone to the sink.
    TZynXMLNode* NewNode(const TZynXMLNode* Parent) {
        if (Parent == FSinkParent && Parent != nullptr)
            FSinkMark = FArena.Mark();
        void* mem = FArena.Allocate(sizeof(TZynXMLNode), alignof(TZynXMLNode));
        auto* node = new (mem) TZynXMLNode;
        node->FInArena = true;
        return node;
    }
    // Attaches Child below Parent and returns the node the reading goes on
    // in: Child, or Parent when Child, self-closed, went to the sink at once.
    TZynXMLNode* Attach(TZynXMLNode* Parent, TZynXMLNode* Child) {
        Child->FParent = Parent;
        if (FSinkSearching)
            LookForSinkParent(Child);
        FPending.push_back(Child);
        if (!Child->FSelfClosed) {
            // FOpen holds the root too: its size is the depth of the child.
            if (FOpen.size() > FMaxOpen)
                xml::RaiseTooDeep(FMaxOpen);
            FOpen.push_back(static_cast<std::uint32_t>(FPending.size()));
        } else if (Parent == FSinkParent && Parent != nullptr) {
            Stream(Child);
            return Parent;
        }
        return Child;
    }
    void Close(TZynXMLNode* Node);
    // Closes Node, and hands it to the sink when it is a child of the
    // streamed element.
    void CloseAndStream(TZynXMLNode* Node) {
        Close(Node);
        if (Node->FParent == FSinkParent && Node->FParent != nullptr)
            Stream(Node);
    }
    // Whether Child, about to be attached, is the element that the sink
    // streams the children of: the first in document order whose upper-case
    // name holds the sink's text within the depth budget, as FindNode from
    // the root finds it.
    void LookForSinkParent(TZynXMLNode* Child);
    // Hands a complete child of the streamed element to the sink, then drops
    // it and gives its storage back.
    void Stream(TZynXMLNode* Child);
    // Stores Size bytes as a text of this load; cleaning removes line breaks
    // and decodes references. nullptr for no bytes.
    const char* StoreText(const char* From, std::size_t Size, bool Clean) {
        return StoreTextIn(FArena, From, Size, Clean);
    }
    const char* StoreTextIn(xml::TArena& Arena, const char* From, std::size_t Size, bool Clean);
    const char* StoreUpper(const char* From, std::size_t Size);
    void SetValue(TZynXMLNode* Node, const char* From, const char* To);
    void SetName(TZynXMLNode* Node, const char* From, std::size_t Size);
    void SetAttributes(TZynXMLNode* Node, const char* From, std::size_t Size, bool Intern);

    static constexpr std::size_t MaxInternedAttributes = 4096;

    xml::TArena FArena;
    // The stored names and the attribute texts kept for reuse, apart from
    // the rest so that storage given back (see Stream) never holds them.
    xml::TArena FNameArena;
    xml::TLoadStamp FStamp;
    xml::TInternTable FNames;      // name -> stored name, stored upper-case name
    xml::TInternTable FAttributes; // attribute text of a tag -> stored entries
    // Children read so far of every open element, innermost last, and for
    // every open element where its children begin in FPending.
    std::vector<TZynXMLNode*> FPending;
    std::vector<std::uint32_t> FOpen;
    TZynXMLNode* FNode = nullptr;
    TSuspended FSuspended;
    std::string FTag, FEntries, FScratch;
    std::vector<char> FBuffer;
    // Reading appended pieces: the bytes of the block read so far, and
    // whether the scan has come to its end (later bytes are not read).
    std::size_t FAppendedRead = 0;
    bool FAppendedDone = false;
    // The most elements open one inside the other (SIZE_MAX: no limit).
    std::size_t FMaxOpen = SIZE_MAX;

    // Streaming the children of one element (see TZynXMLReader::SetChildSink).
    TZynXMLReader::TChildSink FSink;
    std::string FSinkText; // upper-cased
    std::int32_t FSinkDepth = 0;
    bool FSinkSearching = false;
    const TZynXMLNode* FSinkParent = nullptr;
    xml::TArena::TMark FSinkMark{};
    // While searching: the depth budget left below each element of FOpen.
    std::vector<std::int32_t> FOpenBudget;
};

const char* TXmlBuilder::SkipToPair(const char* P, const char* End, char First, char Second) {
    // The caller starts after the byte that follows "<!"; looking back stops
    // at that "!" at the latest, so it never leaves the construct.
    for (;;) {
        const char* gt = SkipTo(P, End, '>');
        if (!gt)
            return nullptr;
        const char* b = gt - 1;
        while (xml::IsBreak(*b))
            --b;
        if (*b == Second) {
            const char* a = b - 1;
            while (xml::IsBreak(*a))
                --a;
            if (*a == First)
                return gt;
        }
        P = gt + 1;
    }
}

const char* TXmlBuilder::StoreTextIn(xml::TArena& Arena, const char* From, std::size_t Size,
                                     bool Clean) {
    if (Size == 0)
        return nullptr;
    // Cleaning only ever shortens a text, so only its result is held to the
    // limit; a text that is too long is refused, never cut.
    const std::size_t limit = xml::TextSizeLimit();
    if (Size > limit && !Clean)
        xml::RaiseTextTooLong(limit);
    auto* head = static_cast<char*>(Arena.Allocate(TXmlText::HeadSize + Size + 1, 4));
    char* bytes = head + TXmlText::HeadSize;
    std::size_t n = Size;
    if (Clean)
        n = xml::CopyText(From, Size, bytes);
    else
        std::memcpy(bytes, From, Size);
    if (n > limit) {
        Arena.GiveBack(head);
        xml::RaiseTextTooLong(limit);
    }
    const auto n32 = static_cast<std::uint32_t>(n);
    std::memcpy(head, &n32, sizeof n32);
    bytes[n] = '\0';
    Arena.GiveBack(bytes + n + 1);
    return n ? head : nullptr;
}

const char* TXmlBuilder::StoreUpper(const char* From, std::size_t Size) {
    const char* head = StoreTextIn(FNameArena, From, Size, false);
    // Over the stored bytes, which StoreText keeps whole.
    char* bytes = const_cast<char*>(head) + TXmlText::HeadSize;
    std::uint32_t n;
    std::memcpy(&n, head, sizeof n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = xml::Upper(bytes[i]);
    return head;
}

void TXmlBuilder::SetValue(TZynXMLNode* Node, const char* From, const char* To) {
    while (From < To && xml::IsBlank(*From))
        ++From;
    while (To > From && xml::IsBlank(To[-1]))
        --To;
    if (From == To) {
        if (!Node->FValue.empty())
            Node->FValue.clear();
        return;
    }
    const bool clean = xml::HasTextSpecial(From, To);
    if (const char* text = StoreText(From, static_cast<std::size_t>(To - From), clean))
        Node->FValue.Share(text);
    else
        Node->FValue.clear();
}

void TXmlBuilder::SetName(TZynXMLNode* Node, const char* From, std::size_t Size) {
    if (Size == 0)
        return;
    const char* name;
    const char* upper;
    if (const xml::TInternTable::TEntry* e = FNames.Find(From, Size)) {
        name = e->First;
        upper = e->Second;
    } else {
        name = StoreTextIn(FNameArena, From, Size, false);
        bool lower = false;
        for (std::size_t i = 0; i < Size; ++i)
            lower |= From[i] >= 'a' && From[i] <= 'z';
        upper = lower ? StoreUpper(From, Size) : name;
        FNames.Add(name + TXmlText::HeadSize, Size, name, upper);
    }
    Node->FName.FBits = reinterpret_cast<std::uintptr_t>(name);
    Node->FUpperName.FBits = reinterpret_cast<std::uintptr_t>(upper);
}

void TXmlBuilder::SetAttributes(TZynXMLNode* Node, const char* From, std::size_t Size,
                                bool Intern) {
    // The attribute texts that repeat (namespace declarations) are short; a
    // long one is not worth hashing and keeping a second copy of.
    Intern = Intern && Size <= MaxInternedAttributes;
    if (Intern) {
        if (const xml::TInternTable::TEntry* e = FAttributes.Find(From, Size)) {
            if (e->First)
                Node->FAttributes.FBits = reinterpret_cast<std::uintptr_t>(e->First);
            return;
        }
    }
    FEntries.clear();
    xml::AppendAttributeEntries(std::string_view(From, Size), FEntries, FScratch);
    const char* entries =
        StoreTextIn(Intern ? FNameArena : FArena, FEntries.data(), FEntries.size(), false);
    if (entries)
        Node->FAttributes.FBits = reinterpret_cast<std::uintptr_t>(entries);
    if (Intern) {
        auto* key = static_cast<char*>(FNameArena.Allocate(Size, 1));
        std::memcpy(key, From, Size);
        FAttributes.Add(key, Size, entries, nullptr);
    }
}

void TXmlBuilder::Close(TZynXMLNode* Node) {
    const std::size_t base = FOpen.back();
    FOpen.pop_back();
    if (FSinkSearching)
        FOpenBudget.pop_back();
    const std::size_t count = FPending.size() - base;
    if (count == 0)
        return;
    using THead = TZynXMLNodes::THead;
    // The load's stamp, then the head and the items.
    const xml::TLoadStamp* stamp = &FStamp;
    auto* block = static_cast<char*>(FArena.Allocate(
        sizeof stamp + sizeof(THead) + sizeof(TZynXMLNode*) * count, alignof(THead*)));
    std::memcpy(block, &stamp, sizeof stamp);
    auto* head = reinterpret_cast<THead*>(block + sizeof stamp);
    head->Count = static_cast<std::uint32_t>(count);
    head->Capacity = 0;
    std::memcpy(reinterpret_cast<TZynXMLNode**>(head + 1), FPending.data() + base,
                sizeof(TZynXMLNode*) * count);
    Node->FChildren.FHead = head;
    FPending.resize(base);
}

void TXmlBuilder::LookForSinkParent(TZynXMLNode* Child) {
    // FindNode's budget: the child at index i of an element searched with
    // budget B is tested with B - 1 - i, when that is at least 1.
    const auto index = static_cast<std::int32_t>(FPending.size() - FOpen.back());
    const std::int32_t budget = FOpenBudget.back() - 1 - index;
    if (budget >= 1 && Child->FUpperName.view().find(FSinkText) != std::string_view::npos) {
        FSinkParent = Child;
        FSinkSearching = false;
        FOpenBudget.clear();
        return;
    }
    if (!Child->FSelfClosed)
        FOpenBudget.push_back(budget);
}

void TXmlBuilder::Stream(TZynXMLNode* Child) {
    FSink(*Child);
    // Its children and their texts went with it: nothing in it owns storage.
    FPending.pop_back();
    FArena.Rewind(FSinkMark);
}

inline TXmlBuilder::TStop TXmlBuilder::ParseLevel(TZynXMLNode*& Node, const char*& P,
                                                  const char* End, bool Eof) {
    if (!Node)
        return TStop::Finished;
    if (Node->FSelfClosed) {
        Node = Node->FParent;
        if (!Node)
            return TStop::Finished;
    }
    return Text(Node, P, P, End, Eof);
}

inline TXmlBuilder::TStop TXmlBuilder::Text(TZynXMLNode*& Node, const char*& P, const char* From,
                                            const char* End, bool Eof) {
    const char* lt = SkipTo(From, End, '<');
    if (!lt) {
        if (!Eof)
            return Suspend(TPhase::Text, P, End);
        SetValue(Node, P, End);
        P = End;
        return TStop::Finished;
    }
    SetValue(Node, P, lt);
    return Markup(Node, P, lt, lt + 1, End, Eof);
}

inline TXmlBuilder::TStop TXmlBuilder::Markup(TZynXMLNode*& Node, const char*& P, const char* Lt,
                                              const char* From, const char* End, bool Eof) {
    const char* c = NextChar(From, End);
    if (c == End) {
        if (!Eof) {
            FSuspended.Lt = static_cast<std::size_t>(Lt - P);
            return Suspend(TPhase::Markup, P, End);
        }
        return WindowEnded(P, End, Eof);
    }
    if (*c == '!')
        return Bang(Node, P, c + 1, End, Eof);
    if (*c == '/')
        return EndTag(Node, P, c + 1, End, Eof);
    return StartTag(Node, P, Lt, c, End, Eof);
}

inline TXmlBuilder::TStop TXmlBuilder::Bang(TZynXMLNode*& Node, const char*& P, const char* From,
                                            const char* End, bool Eof) {
    const char* c2 = NextChar(From, End);
    if (c2 == End)
        return Eof ? WindowEnded(P, End, Eof) : Suspend(TPhase::Bang, P, End);
    return Skipped(Node, P, *c2, c2 + 1, End, Eof);
}

inline TXmlBuilder::TStop TXmlBuilder::Skipped(TZynXMLNode*& Node, const char*& P, char Kind,
                                               const char* From, const char* End, bool Eof) {
    const char* gt = Kind == '-'   ? SkipToPair(From, End, '-', '-')
                     : Kind == '[' ? SkipToPair(From, End, ']', ']')
                                   : SkipTo(From, End, '>');
    if (!gt) {
        if (!Eof) {
            FSuspended.Kind = Kind;
            return Suspend(TPhase::Skipped, P, End);
        }
        // One more step runs for the same node and finds no text.
        Node->FValue.clear();
        P = End;
        return TStop::Finished;
    }
    P = gt + 1;
    return TStop::Continue;
}

inline TXmlBuilder::TStop TXmlBuilder::EndTag(TZynXMLNode*& Node, const char*& P, const char* From,
                                              const char* End, bool Eof) {
    const char* gt = SkipTo(From, End, '>');
    if (!gt)
        return Eof ? WindowEnded(P, End, Eof) : Suspend(TPhase::EndTag, P, End);
    TZynXMLNode* closed = Node;
    Node = Node->FParent;
    CloseAndStream(closed);
    P = gt + 1;
    return TStop::Continue;
}

inline TXmlBuilder::TStop TXmlBuilder::StartTag(TZynXMLNode*& Node, const char*& P, const char* Lt,
                                                const char* C, const char* End, bool Eof) {
    // The byte after "<" is never the tag's end, even when it is ">".
    const char* from = C + 1;
    // The usual tag: no line break anywhere in it, and a name right after "<".
    if (C == Lt + 1 && *C != '>') {
        const char* q = xml::FindTagStop(C, End);
        if (q == End) {
            from = End;
        } else if (*q == '>') {
            return FastTag(Node, P, C, q, q);
        } else if (*q == ' ') {
            const char* gt = SkipTo(q + 1, End, '>');
            if (!gt) {
                from = End;
            } else {
                for (const char* b = q + 1; b < gt; ++b)
                    if (xml::IsBreak(*b))
                        return SlowTag(Node, P, C, gt);
                return FastTag(Node, P, C, q, gt);
            }
        } else {
            from = q + 1; // a line break: no ">" before it
        }
    }
    if (const char* gt = SkipTo(from, End, '>'))
        return SlowTag(Node, P, C, gt);
    return SuspendTag(P, Lt, C, End, Eof);
}

TXmlBuilder::TStop TXmlBuilder::ResumeStartTag(TZynXMLNode*& Node, const char*& P, const char* Lt,
                                               const char* C, const char* From, const char* End,
                                               bool Eof) {
    // No ">" in the tag before From: the tag ends at the next one.
    const char* gt = SkipTo(From, End, '>');
    if (!gt)
        return SuspendTag(P, Lt, C, End, Eof);
    if (C != Lt + 1 || *C == '>')
        return SlowTag(Node, P, C, gt);
    const char* q = xml::FindTagStop(C, gt + 1);
    if (*q == '>')
        return FastTag(Node, P, C, q, gt);
    if (*q != ' ')
        return SlowTag(Node, P, C, gt);
    for (const char* b = q + 1; b < gt; ++b)
        if (xml::IsBreak(*b))
            return SlowTag(Node, P, C, gt);
    return FastTag(Node, P, C, q, gt);
}

TXmlBuilder::TStop TXmlBuilder::SuspendTag(const char*& P, const char* Lt, const char* C,
                                           const char* End, bool Eof) {
    if (Eof)
        return WindowEnded(P, End, Eof);
    FSuspended.Lt = static_cast<std::size_t>(Lt - P);
    FSuspended.C = static_cast<std::size_t>(C - P);
    return Suspend(TPhase::StartTag, P, End);
}

// A tag without line breaks whose name starts at C, right after "<": Q is its
// first space, or its ">" at Gt when it has none.
inline TXmlBuilder::TStop TXmlBuilder::FastTag(TZynXMLNode*& Node, const char*& P, const char* C,
                                               const char* Q, const char* Gt) {
    const bool selfClosed = Gt[-1] == '/' || Gt[-1] == '?';
    const char* nameEnd = *Q == ' ' ? Q : (selfClosed ? Gt - 1 : Gt);
    TZynXMLNode* child = NewNode(Node);
    child->FSelfClosed = selfClosed;
    SetName(child, C, static_cast<std::size_t>(nameEnd - C));
    if (*Q == ' ')
        SetAttributes(child, Q + 1, static_cast<std::size_t>(Gt + 1 - (Q + 1)), true);
    Node = Attach(Node, child);
    P = Gt + 1;
    return TStop::Continue;
}

// Any other tag, from C (its first byte after "<" that is no line break) to
// its ">" at Gt: the line breaks go, then it is split as a whole.
TXmlBuilder::TStop TXmlBuilder::SlowTag(TZynXMLNode*& Node, const char*& P, const char* C,
                                        const char* Gt) {
    FTag.assign(1, '<');
    for (const char* b = C; b <= Gt; ++b)
        if (!xml::IsBreak(*b))
            FTag.push_back(*b);
    const xml::TTagParts parts = xml::SplitTag(FTag);
    TZynXMLNode* child = NewNode(Node);
    child->FSelfClosed = parts.SelfClosed;
    SetName(child, parts.Name.data(), parts.Name.size());
    if (!parts.Attributes.empty())
        SetAttributes(child, parts.Attributes.data(), parts.Attributes.size(), false);
    Node = Attach(Node, child);
    P = Gt + 1;
    return TStop::Continue;
}

TXmlBuilder::TStop TXmlBuilder::Resume(TZynXMLNode*& Node, const char*& P, const char* End,
                                       bool Eof) {
    FSuspended.Active = false;
    const TSuspended s = FSuspended;
    const char* at = P + s.At;
    switch (s.Phase) {
    case TPhase::Text:
        return Text(Node, P, at, End, Eof);
    case TPhase::Markup:
        return Markup(Node, P, P + s.Lt, at, End, Eof);
    case TPhase::Bang:
        return Bang(Node, P, at, End, Eof);
    case TPhase::Skipped:
        return Skipped(Node, P, s.Kind, at, End, Eof);
    case TPhase::EndTag:
        return EndTag(Node, P, at, End, Eof);
    case TPhase::StartTag:
        return ResumeStartTag(Node, P, P + s.Lt, P + s.C, at, End, Eof);
    }
    return TStop::Finished;
}

TXmlBuilder::TStop TXmlBuilder::Scan(const char*& P, const char* End, bool Eof) {
    const char* p = P;
    TZynXMLNode* node = FNode;
    TStop stop = FSuspended.Active ? Resume(node, p, End, Eof) : TStop::Continue;
    while (stop == TStop::Continue)
        stop = ParseLevel(node, p, End, Eof);
    FNode = node;
    P = p;
    return stop;
}

void TXmlBuilder::Begin(TZynXMLNode& Root) {
    Root.Clear();
    FStamp.Complete = false;
    // The root outlives every load: a text of the ending load that it still
    // holds is given storage of its own before that load's storage goes.
    if (!Root.FValue.Owned() && !Root.FValue.empty())
        Root.FValue.assign(Root.FValue.view());
    if (!Root.FAttributes.Owned() && !Root.FAttributes.empty())
        Root.FAttributes.assign(Root.FAttributes.view());
    FArena.Reset();
    FNameArena.Reset();
    FNames.Reset();
    FAttributes.Reset();
    FPending.clear();
    FOpen.assign(1, 0);
    FNode = &Root;
    FSuspended = TSuspended{};
    FSinkParent = nullptr;
    FSinkSearching = static_cast<bool>(FSink);
    FOpenBudget.assign(1, FSinkDepth);
}

void TXmlBuilder::Finish() {
    TZynXMLNode* node = FNode;
    if (node && node->FSelfClosed)
        node = node->FParent;
    // Elements still open at the end stay in the tree as read.
    while (!FOpen.empty() && node) {
        TZynXMLNode* closed = node;
        node = node->FParent;
        CloseAndStream(closed);
    }
    FOpen.clear();
    FPending.clear();
    FSinkParent = nullptr;
    FSinkSearching = false;
    FStamp.OwnedCountAtEnd = xml::OwnedStorageCount();
    FStamp.Complete = true;
}

void TXmlBuilder::Load(TZynXMLNode& Root, TStream& Stream) {
    Begin(Root);
    try {
        if (const char* memory = Stream.Memory()) {
            const std::int64_t pos = Stream.Position();
            const std::int64_t size = Stream.Size();
            const char* end = memory + size;
            const char* p = pos < size ? memory + pos : end;
            Scan(p, end, true);
            if (pos < size)
                Stream.SetPosition(p - memory);
        } else {
            LoadBuffered(Stream);
        }
    } catch (...) {
        // Out of memory or a limit: the nodes not yet attached are dropped
        // with the storage, which goes at once; the root keeps no text of it.
        FOpen.clear();
        FPending.clear();
        if (!Root.FValue.Owned())
            Root.FValue.clear();
        if (!Root.FAttributes.Owned())
            Root.FAttributes.clear();
        ReleaseStorage();
        throw;
    }
    Finish();
}

void TXmlBuilder::ReleaseStorage() {
    FNames.Reset();
    FAttributes.Reset();
    FArena.Release();
    FNameArena.Release();
    std::vector<TZynXMLNode*>().swap(FPending);
    std::vector<std::uint32_t>().swap(FOpen);
}

void TXmlBuilder::BeginAppended(TZynXMLNode& Root) {
    Begin(Root);
    FAppendedRead = 0;
    FAppendedDone = false;
}

void TXmlBuilder::ReadAppended(const char* Memory, std::size_t Size, bool Eof) {
    if (!FAppendedDone && (Size > FAppendedRead || Eof)) {
        try {
            const char* end = Memory + Size;
            const char* p = Memory + FAppendedRead;
            // A step that runs off the end goes on where it stopped with
            // the next piece.
            FAppendedDone = Scan(p, end, Eof) == TStop::Finished;
            FAppendedRead = static_cast<std::size_t>(p - Memory);
        } catch (...) {
            AbandonAppended();
            throw;
        }
    }
    if (Eof)
        Finish();
}

void TXmlBuilder::AbandonAppended() {
    // The nodes not yet attached are dropped with the storage.
    FOpen.clear();
    FPending.clear();
    FSuspended = TSuspended{};
    FAppendedDone = true;
    FSinkParent = nullptr;
    FSinkSearching = false;
}

std::size_t TXmlBuilder::DropAppended() {
    // A suspended step keeps its place relative to where it began, which is
    // where the bytes read end.
    return std::exchange(FAppendedRead, 0);
}

void TXmlBuilder::SetChildSink(std::string_view ParentText, std::int32_t Depth,
                               TZynXMLReader::TChildSink Sink) {
    FSinkText.assign(ParentText);
    for (char& c : FSinkText)
        c = xml::Upper(c);
    FSinkDepth = Depth;
    // An empty text is never found, as with NameContains.
    FSink = FSinkText.empty() ? nullptr : std::move(Sink);
}

void TXmlBuilder::LoadBuffered(TStream& Stream) {
    constexpr std::size_t BufferSize = 64 * 1024;
    if (FBuffer.size() != BufferSize)
        FBuffer.assign(BufferSize, 0);
    std::int64_t base = Stream.Position(); // stream position of FBuffer[0]
    std::size_t fill = 0;
    bool eof = false;
    for (;;) {
        while (!eof && fill < FBuffer.size()) {
            std::size_t n = Stream.Read(FBuffer.data() + fill, FBuffer.size() - fill);
            if (n == 0)
                eof = true;
            fill += n;
        }
        const char* p = FBuffer.data();
        const TStop stop = Scan(p, FBuffer.data() + fill, eof);
        const auto consumed = static_cast<std::size_t>(p - FBuffer.data());
        if (stop == TStop::Finished) {
            Stream.SetPosition(base + static_cast<std::int64_t>(consumed));
            break;
        }
        if (consumed == 0) {
            // One construct (or text) fills the whole buffer: make room.
            FBuffer.resize(FBuffer.size() * 2);
            continue;
        }
        std::memmove(FBuffer.data(), FBuffer.data() + consumed, fill - consumed);
        fill -= consumed;
        base += static_cast<std::int64_t>(consumed);
    }
    if (FBuffer.size() > BufferSize) {
        FBuffer.assign(BufferSize, 0);
        FBuffer.shrink_to_fit();
    }
}

namespace {
// A limit as the builder takes it: 0 (or less) for none.
std::size_t LimitOf(std::int64_t Value) {
    return Value > 0 ? static_cast<std::size_t>(Value) : 0;
}
} // namespace

TZynXMLReader::TZynXMLReader()
    : FRoot(std::make_unique<TZynXMLNode>()), FBuilder(std::make_unique<TXmlBuilder>()) {}

// The tree goes before the storage it lives in.
TZynXMLReader::~TZynXMLReader() {
    FRoot.reset();
}

void TZynXMLReader::LoadFromStream(TStream& Stream) {
    if (!FRoot)
        FRoot = std::make_unique<TZynXMLNode>();
    FCurrent = FRoot.get();
    FBuilder->SetLimits(LimitOf(FMaxDepth), LimitOf(FMaxTreeBytes));
    FBuilder->Load(*FRoot, Stream);
}

void TZynXMLReader::BeginAppended() {
    if (!FRoot)
        FRoot = std::make_unique<TZynXMLNode>();
    // What an abandoned reading gives back: the root's text and FCurrent as
    // they stood (the tree itself is emptied).
    FAbandoned = std::make_unique<TAbandoned>();
    FAbandoned->Current = FCurrent;
    FAbandoned->Value = FRoot->FValue.str();
    FAbandoned->Attributes = FRoot->FAttributes.str();
    FCurrent = FRoot.get();
    FBuilder->SetLimits(LimitOf(FMaxDepth), LimitOf(FMaxTreeBytes));
    FBuilder->BeginAppended(*FRoot);
}

// A reading that fails (a text too long to hold, no memory) is abandoned.
void TZynXMLReader::ReadAppended(const char* Memory, std::size_t Size) {
    try {
        FBuilder->ReadAppended(Memory, Size, false);
    } catch (...) {
        AbandonAppended();
        throw;
    }
}

void TZynXMLReader::EndAppended(const char* Memory, std::size_t Size) {
    try {
        FBuilder->ReadAppended(Memory, Size, true);
    } catch (...) {
        AbandonAppended();
        throw;
    }
    FAbandoned.reset();
}

void TZynXMLReader::AbandonAppended() {
    FBuilder->AbandonAppended();
    FRoot->Clear();
    if (FAbandoned) {
        FCurrent = FAbandoned->Current;
        FRoot->FValue.assign(FAbandoned->Value);
        FRoot->FAttributes.assign(FAbandoned->Attributes);
        FAbandoned.reset();
    }
    // Nothing of the abandoned reading is left in the tree: its storage
    // goes now rather than with the next load.
    FBuilder->ReleaseStorage();
}

std::size_t TZynXMLReader::TreeBytes() const {
    return FBuilder->TreeBytes();
}

std::size_t TZynXMLReader::DropAppended() {
    return FBuilder->DropAppended();
}

void TZynXMLReader::SetChildSink(std::string_view ParentText, std::int32_t Depth, TChildSink Sink) {
    FBuilder->SetChildSink(ParentText, Depth, std::move(Sink));
}

TZynXMLTree::TZynXMLTree() : FRoot(std::make_unique<TZynXMLNode>()) {}

TZynXMLTree::~TZynXMLTree() = default;

std::unique_ptr<TZynXMLTree> TZynXMLReader::TakeTree() {
    auto tree = std::make_unique<TZynXMLTree>();
    if (!FRoot)
        return tree;
    TZynXMLNode& root = *tree->FRoot;
    // The root's own texts may sit in the storage that goes with the tree:
    // both roots get copies (empty ones, the usual case, cost nothing).
    if (!FRoot->FValue.empty()) {
        root.FValue = FRoot->FValue;
        FRoot->FValue = root.FValue;
    }
    if (!FRoot->FAttributes.empty()) {
        root.FAttributes = FRoot->FAttributes;
        FRoot->FAttributes = root.FAttributes;
    }
    root.FChildren.FHead = FRoot->FChildren.Detach();
    for (TZynXMLNode* child : root.FChildren)
        child->FParent = &root;
    auto fresh = std::make_unique<TXmlBuilder>();
    fresh->TakeSinkFrom(*FBuilder);
    tree->FStorage = std::exchange(FBuilder, std::move(fresh));
    return tree;
}

} // namespace zyn
