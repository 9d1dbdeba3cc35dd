#include "platform/PathEncode.h"

#include "platform/TextUtils.h"

namespace zyn {

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

void AppendEscape(std::string& Out, unsigned char B) {
    Out += '%';
    Out += Hex[B >> 4];
    Out += Hex[B & 15];
}

// Bytes that never stand raw in a request target.
bool NeverRaw(unsigned char B) {
    if (B <= 0x20 || B >= 0x7F)
        return true;
    switch (B) {
    case '"':
    case '#':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string ExtractFileName(std::string_view Path) {
    std::size_t cut = Path.rfind('/');
    return std::string(cut == std::string_view::npos ? Path : Path.substr(cut + 1));
}

std::string EncodeFileName(std::string_view Name) {
    std::string out;
    out.reserve(Name.size());
    for (char ch : Name) {
        const auto b = static_cast<unsigned char>(ch);
        const bool escape = NeverRaw(b) || ch == '%' || ch == '*' || ch == '/' || ch == ':' ||
                            ch == '?' || ch == '[' || ch == ']';
        if (escape)
            AppendEscape(out, b);
        else
            out += ch;
    }
    return out;
}

std::string EncodeRequestTarget(std::string_view Path) {
    std::string out;
    out.reserve(Path.size());
    for (std::size_t i = 0; i < Path.size(); ++i) {
        const auto b = static_cast<unsigned char>(Path[i]);
        const bool triplet = b == '%' && i + 2 < Path.size() && HexDigitValue(Path[i + 1]) >= 0 &&
                             HexDigitValue(Path[i + 2]) >= 0;
        if (NeverRaw(b) || (b == '%' && !triplet))
            AppendEscape(out, b);
        else
            out += Path[i];
    }
    return out;
}

} // namespace zyn
