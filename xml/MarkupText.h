#pragma once
// Text routines of the node tree and the reader: blanks, the splitting of a
// tag into name and attributes, the attribute entries, and the decoding of
// character and entity references.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zyn::xml {

inline bool IsBlank(char C) {
    return static_cast<unsigned char>(C) <= 32;
}
inline bool IsBreak(char C) {
    return C == '\r' || C == '\n';
}
inline char Upper(char C) {
    return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C;
}

// The parts of one whole tag, "<" through ">": the name runs from after "<"
// to the first space, or without a space to the closing "/" or "?" or ">";
// the attribute text is everything after that space (still ending in ">").
struct TTagParts {
    std::string_view Name;
    std::string_view Attributes;
    bool SelfClosed;
};
TTagParts SplitTag(std::string_view Tag);

// Appends to Out the attribute entries found in AttrText, each as name "="
// value with the quotes gone and references in the value decoded, trimmed,
// each preceded by one CR when Out is not empty. Scratch is working space.
void AppendAttributeEntries(std::string_view AttrText, std::string& Out, std::string& Scratch);

// Decodes, in place, the five predefined entity references and the numeric
// character references (written as UTF-8) in the Size bytes at Text; returns
// the new size, never larger. A reference to 0, to a surrogate or beyond
// U+10FFFF, an unknown entity and a malformed reference stay as written.
std::size_t DecodeReferences(char* Text, std::size_t Size);

// Copies Size bytes from From to To without their CR and LF bytes and with
// references decoded; returns the number of bytes written (at most Size).
std::size_t CopyText(const char* From, std::size_t Size, char* To);

} // namespace zyn::xml
