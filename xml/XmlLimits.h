#pragma once
// The longest name or text a tree can hold: a stored text carries a 32-bit
// length. A longer one is refused with a clear error rather than cut. And
// the errors of the limits a reader may be given for a load.
#include "platform/Errors.h"

#include <cstddef>
#include <cstdint>

namespace zyn::xml {

inline constexpr std::size_t MaxTextSize = UINT32_MAX;

// The limit the reader applies, MaxTextSize unless a test has lowered it to
// reach the same refusal with small inputs.
std::size_t TextSizeLimit() noexcept;
void SetTextSizeLimit(std::size_t Limit) noexcept;

// Raises the project's error for a name or text longer than Limit bytes.
[[noreturn]] void RaiseTextTooLong(std::size_t Limit);

// A load stopped by one of the limits a reader was given for it (its
// nesting, the memory of its tree), or a listing by its limit on memory.
class ETreeLimitError : public EProtocolError {
public:
    using EProtocolError::EProtocolError;
};

// "XML nesting deeper than N levels".
[[noreturn]] void RaiseTooDeep(std::size_t Levels);
// "XML tree larger than N bytes".
[[noreturn]] void RaiseTreeTooLarge(std::size_t Bytes);

} // namespace zyn::xml
