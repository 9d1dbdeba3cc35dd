#include "platform/PathEncode.h"

namespace zyn {

std::string ExtractFileName(std::string_view Path) {
    std::size_t cut = Path.find_last_of("/\\:");
    return std::string(cut == std::string_view::npos ? Path : Path.substr(cut + 1));
}

std::string EncodeFileName(std::string_view Name) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(Name.size());
    for (char ch : Name) {
        auto b = static_cast<unsigned char>(ch);
        bool escape = b >= 128 || ch == ' ' || ch == '*' || ch == '#' || ch == '%' || ch == '<' ||
                      ch == '>' || ch == '?';
        if (escape) {
            out += '%';
            out += Hex[b >> 4];
            out += Hex[b & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace zyn
