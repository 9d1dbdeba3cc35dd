#include "platform/UrlCode.h"

#include "platform/TextUtils.h"

namespace zyn {

std::string UrlDecode(std::string_view S) {
    std::string out;
    out.reserve(S.size());
    std::size_t i = 0;
    while (i < S.size()) {
        char c = S[i];
        if (c == '%' && S.size() - i >= 3) {
            int hi = HexDigitValue(S[i + 1]);
            int lo = HexDigitValue(S[i + 2]);
            int value = (hi < 0 || lo < 0) ? 0 : hi * 16 + lo;
            // A NUL byte or a broken escape would only corrupt the name.
            if (value != 0)
                out.push_back(static_cast<char>(value));
            i += 3;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

} // namespace zyn
