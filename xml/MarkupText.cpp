#include "xml/MarkupText.h"

#include "platform/TextUtils.h"

#include <cstring>

namespace zyn::xml {

TTagParts SplitTag(std::string_view Tag) {
    const std::size_t L = Tag.size();
    TTagParts parts{};
    // The byte before the closing ">" decides: an empty-element tag, a
    // declaration or a processing instruction never receives children.
    parts.SelfClosed = L >= 2 && (Tag[L - 2] == '/' || Tag[L - 2] == '?');
    // Only the space byte ends the name: a tab or a line break there stays in it.
    std::size_t space = Tag.find(' ');
    std::size_t nameEnd; // index of the first byte after the name
    std::size_t attrStart;
    if (space != std::string_view::npos) {
        nameEnd = space;
        attrStart = space + 1;
    } else {
        nameEnd = parts.SelfClosed ? L - 2 : (L > 0 ? L - 1 : 0);
        attrStart = nameEnd + 1 <= L ? nameEnd + 1 : L;
    }
    if (nameEnd > 1)
        parts.Name = Tag.substr(1, nameEnd - 1);
    if (attrStart < L)
        parts.Attributes = Tag.substr(attrStart);
    return parts;
}

namespace {

// Appends one entry: NamePart (the name with its "=") followed by the raw
// value, trimmed as a whole; the value's references are decoded after the
// trimming, so that a written blank such as &#32; stays.
void AppendEntry(std::string_view NamePart, std::string_view Value, std::string& Out,
                 std::string& Scratch) {
    Scratch.assign(NamePart);
    Scratch.append(Value);
    std::size_t b = 0, e = Scratch.size();
    while (b < e && IsBlank(Scratch[b]))
        ++b;
    while (e > b && IsBlank(Scratch[e - 1]))
        --e;
    if (b == e)
        return; // an empty entry is dropped
    if (!Out.empty())
        Out.push_back('\r');
    const std::size_t valueStart = NamePart.size() > b ? NamePart.size() : b;
    if (valueStart >= e) {
        Out.append(Scratch, b, e - b);
        return;
    }
    Out.append(Scratch, b, valueStart - b);
    std::size_t n = DecodeReferences(Scratch.data() + valueStart, e - valueStart);
    Out.append(Scratch.data() + valueStart, n);
}

} // namespace

void AppendAttributeEntries(std::string_view A, std::string& Out, std::string& Scratch) {
    std::size_t nameStart = 0;
    std::size_t eqPos = 0;
    bool haveEq = false; // eqPos is valid only once an "=" was seen
    bool haveEquals = false;
    bool inQuote = false;
    char quoteChar = 0;
    std::size_t quoteStart = 0;
    for (std::size_t i = 0; i < A.size(); ++i) {
        const char c = A[i];
        if (inQuote) {
            if (c != quoteChar)
                continue;
            std::string_view namePart;
            if (haveEq && eqPos >= nameStart)
                namePart = A.substr(nameStart, eqPos - nameStart + 1);
            AppendEntry(namePart, A.substr(quoteStart + 1, i - quoteStart - 1), Out, Scratch);
            nameStart = i + 1;
            haveEquals = false;
            inQuote = false;
        } else if (c == ' ') {
            if (!haveEquals)
                nameStart = i + 1;
        } else if (c == '"' || c == '\'') {
            quoteChar = c;
            quoteStart = i;
            inQuote = true;
        } else if (c == '=') {
            haveEquals = true;
            haveEq = true;
            eqPos = i;
        }
    }
}

namespace {

std::size_t PutUtf8(std::uint32_t Cp, char* Out) {
    if (Cp < 0x80) {
        Out[0] = static_cast<char>(Cp);
        return 1;
    }
    if (Cp < 0x800) {
        Out[0] = static_cast<char>(0xC0 | (Cp >> 6));
        Out[1] = static_cast<char>(0x80 | (Cp & 0x3F));
        return 2;
    }
    if (Cp < 0x10000) {
        Out[0] = static_cast<char>(0xE0 | (Cp >> 12));
        Out[1] = static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
        Out[2] = static_cast<char>(0x80 | (Cp & 0x3F));
        return 3;
    }
    Out[0] = static_cast<char>(0xF0 | (Cp >> 18));
    Out[1] = static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
    Out[2] = static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out[3] = static_cast<char>(0x80 | (Cp & 0x3F));
    return 4;
}

// Reads the reference that starts with the "&" at P (before End). On success
// writes its bytes to Out and returns the length of the reference, with
// Written set; returns 0 when the bytes are not a reference to decode.
std::size_t ReadReference(const char* P, const char* End, char* Out, std::size_t& Written) {
    const std::size_t avail = static_cast<std::size_t>(End - P);
    if (avail >= 2 && P[1] == '#') {
        const bool hex = avail >= 3 && P[2] == 'x';
        std::size_t i = hex ? 3 : 2;
        const std::size_t first = i;
        std::uint32_t value = 0;
        constexpr std::uint32_t TooLarge = 0x110000;
        for (; i < avail; ++i) {
            int d = hex ? HexDigitValue(P[i]) : (P[i] >= '0' && P[i] <= '9' ? P[i] - '0' : -1);
            if (d < 0)
                break;
            if (value < TooLarge)
                value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
        }
        if (i == first || i >= avail || P[i] != ';')
            return 0;
        if (value == 0 || value >= TooLarge || (value >= 0xD800 && value <= 0xDFFF))
            return 0;
        Written = PutUtf8(value, Out);
        return i + 1;
    }
    struct TEntity {
        const char* Name; // with its ";"
        std::size_t Size;
        char Char;
    };
    static constexpr TEntity Entities[] = {
        {"lt;", 3, '<'}, {"gt;", 3, '>'}, {"amp;", 4, '&'}, {"quot;", 5, '"'}, {"apos;", 5, '\''}};
    for (const TEntity& e : Entities) {
        if (avail > e.Size && std::memcmp(P + 1, e.Name, e.Size) == 0) {
            Out[0] = e.Char;
            Written = 1;
            return e.Size + 1;
        }
    }
    return 0;
}

} // namespace

std::size_t DecodeReferences(char* Text, std::size_t Size) {
    char* amp = static_cast<char*>(std::memchr(Text, '&', Size));
    if (!amp)
        return Size;
    const char* end = Text + Size;
    const char* r = amp;
    char* w = amp;
    while (r < end) {
        if (*r != '&') {
            const char* next = static_cast<const char*>(std::memchr(r, '&', end - r));
            const char* stop = next ? next : end;
            std::memmove(w, r, stop - r);
            w += stop - r;
            r = stop;
            continue;
        }
        char bytes[4];
        std::size_t written = 0;
        std::size_t used = ReadReference(r, end, bytes, written);
        if (used == 0) {
            *w++ = *r++;
            continue;
        }
        // The reference is longer than its bytes, so writing never overtakes reading.
        std::memcpy(w, bytes, written);
        w += written;
        r += used;
    }
    return static_cast<std::size_t>(w - Text);
}

std::size_t CopyText(const char* From, std::size_t Size, char* To) {
    std::size_t n = 0;
    bool amp = false;
    for (std::size_t i = 0; i < Size; ++i) {
        const char c = From[i];
        if (IsBreak(c))
            continue;
        amp |= c == '&';
        To[n++] = c;
    }
    return amp ? DecodeReferences(To, n) : n;
}

} // namespace zyn::xml
