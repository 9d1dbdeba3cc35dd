#pragma once
// Finding the next byte of interest, sixteen bytes at a time. The spans in a
// listing are short (a tag name, a line break between two tags), so the
// first blocks are looked at here and only a long span goes on to memchr.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zyn::xml {

// The first C in [P, End), nullptr when there is none.
inline const char* FindByte(const char* P, const char* End, char C) {
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi8(C);
    for (int block = 0; block < 2 && End - P >= 16; ++block, P += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        if (const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))))
            return P + __builtin_ctz(m);
    }
#endif
    return static_cast<const char*>(std::memchr(P, C, static_cast<std::size_t>(End - P)));
}

// The first space, CR, LF or ">" in [P, End): where a tag's name ends, a line
// break that must go, or the tag's end. End when there is none.
inline const char* FindTagStop(const char* P, const char* End) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' '), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'),
                  gt = _mm_set1_epi8('>');
    for (; End - P >= 16; P += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, cr)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, gt)));
        if (const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(hit)))
            return P + __builtin_ctz(m);
    }
#endif
    for (; P < End; ++P)
        if (*P == ' ' || *P == '\r' || *P == '\n' || *P == '>')
            return P;
    return End;
}

// Whether [P, End) holds a CR, LF or "&": a text that needs more than a
// copy. Sixteen bytes at a time, so that a long text costs little more than
// its copy.
inline bool HasTextSpecial(const char* P, const char* End) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), amp = _mm_set1_epi8('&');
    for (; End - P >= 16; P += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                         _mm_cmpeq_epi8(v, amp));
        if (_mm_movemask_epi8(hit))
            return true;
    }
#endif
    for (; P < End; ++P)
        if (*P == '\r' || *P == '\n' || *P == '&')
            return true;
    return false;
}

} // namespace zyn::xml
