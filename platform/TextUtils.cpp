/*
 * Turns text into integers and supplies the ASCII case, trimming and message helpers around that.
 * StrToInt and StrToInt64 share one parser, which gets the bounds of the target type and reports
 * failure by its result; the two callers turn that into EConvertError quoting the whole input.
 * Nothing here keeps state between calls.
 */
#include "platform/TextUtils.h"

#include "platform/Errors.h"

#include <limits>

namespace zyn {

std::string UpperCase(std::string_view S) {
    std::string out(S);
    for (char& c : out)
        c = UpperChar(c);
    return out;
}

std::string_view TrimView(std::string_view S) {
    std::size_t b = 0, e = S.size();
    // The cast keeps bytes from 128 up from comparing as negative where char is signed, which
    // would trim UTF-8 text. The result still points into the caller's bytes.
    while (b < e && static_cast<unsigned char>(S[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(S[e - 1]) <= 32)
        --e;
    return S.substr(b, e - b);
}

std::string InvalidIntegerMessage(std::string_view S) {
    constexpr std::string_view Tail = "' is not a valid integer value";
    std::string out;
    out.reserve(1 + S.size() + Tail.size());
    out.append(1, '\'').append(S).append(Tail);
    return out;
}

namespace {

// Parses into the range [Min, Max]; true on success.
bool ParseInteger(std::string_view S, std::int64_t Min, std::int64_t Max, std::int64_t& Out) {
    std::size_t i = 0;
    while (i < S.size() && (S[i] == ' ' || S[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) {
        negative = S[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < S.size() && S[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Rejects empty or blank input and a bare "-", "$" or "0x".
    if (i >= S.size())
        return false;
    // Accumulate as a magnitude that may reach |Min|.
    const std::uint64_t limit =
        negative ? static_cast<std::uint64_t>(-(Min + 1)) + 1 : static_cast<std::uint64_t>(Max);
    std::uint64_t value = 0;
    for (; i < S.size(); ++i) {
        char c = S[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Tests before multiplying, so value never passes limit or wraps. With limit 2147483647
        // and value 214748364, digit 7 passes, but 8 lowers the quotient to 214748363 and fails.
        // Hexadecimal is a magnitude too: StrToInt refuses "$FFFFFFFF".
        if (value > (limit - d) / base)
            return false;
        value = value * base + d;
    }
    // Negating value - 1 and then subtracting 1 reaches the 64-bit minimum, whose magnitude does
    // not fit in int64_t.
    if (negative)
        Out = value == 0 ? 0 : -static_cast<std::int64_t>(value - 1) - 1;
    else
        Out = static_cast<std::int64_t>(value);
    return true;
}

} // namespace

std::int32_t StrToInt(std::string_view S) {
    std::int64_t v;
    if (!ParseInteger(S, std::numeric_limits<std::int32_t>::min(),
                      std::numeric_limits<std::int32_t>::max(), v))
        throw EConvertError(InvalidIntegerMessage(S));
    return static_cast<std::int32_t>(v);
}

std::int64_t StrToInt64(std::string_view S) {
    std::int64_t v;
    if (!ParseInteger(S, std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max(), v))
        throw EConvertError(InvalidIntegerMessage(S));
    return v;
}

bool SameText(std::string_view A, std::string_view B) {
    // Equal lengths also keep B[i] in range below.
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (UpperChar(A[i]) != UpperChar(B[i]))
            return false;
    return true;
}

} // namespace zyn
