/*
 * Keeps one process-wide cap on text length, readable and settable from several threads, and
 * builds the exceptions that report a limit passed.
 */
#include "xml/XmlLimits.h"

#include "platform/Errors.h"

#include <atomic>
#include <string>

namespace zyn::xml {

namespace {
std::atomic<std::size_t> Limit{MaxTextSize};
} // namespace

std::size_t TextSizeLimit() noexcept {
    return Limit.load(std::memory_order_relaxed);
}

void SetTextSizeLimit(std::size_t NewLimit) noexcept {
    // Larger values are cut to MaxTextSize, so an accepted length still fits its 32-bit field; 0
    // is stored as 0.
    Limit.store(NewLimit < MaxTextSize ? NewLimit : MaxTextSize, std::memory_order_relaxed);
}

// The parameter hides the atomic Limit, so the message names the caller's number.
void RaiseTextTooLong(std::size_t Limit) {
    throw EProtocolError("XML name or text longer than " + std::to_string(Limit) + " bytes");
}

void RaiseTooDeep(std::size_t Levels) {
    throw ETreeLimitError("XML nesting deeper than " + std::to_string(Levels) + " levels");
}

void RaiseTreeTooLarge(std::size_t Bytes) {
    throw ETreeLimitError("XML tree larger than " + std::to_string(Bytes) + " bytes");
}

} // namespace zyn::xml
