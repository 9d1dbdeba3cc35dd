#pragma once
// The "." and ".." segments of a server path taken out, the one routine for
// the listing's hrefs, the redirect's Location and the window's typed move
// and copy targets. They differ in what they make of a ".." above the root,
// of a dot written "%2e" and of an empty segment; the options and the
// result say which reading a caller takes.
#include "platform/EnumSet.h"
#include "platform/Export.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zyn {

enum TDotSegmentOption : std::uint8_t {
    // "%2e" (or "%2E") stands for a "." of a dot segment: ".%2e" is "..".
    doEncodedDots = 0,
    // Empty segments are dropped: "/a//b" gives "/a/b", "/a//.." gives "/".
    doDropEmptySegments = 1,
};
using TDotSegmentOptions = TEnumSet<TDotSegmentOption>;

struct TDotFreePath {
    // Begins with "/"; keeps its final "/" when the last segment was empty,
    // "." or "..", since it then names a collection: "/a/b/.." is "/a/".
    std::string Path;
    // A ".." found no segment left to take away and stayed at the root
    // ("/../a" gives "/a"): a caller that may not leave the root refuses it.
    bool AboveRoot = false;
};

// Path with its dot segments removed, segment by segment from the left: "."
// goes, ".." takes the segment before it away. A Path that does not begin
// with "/" is read as if it did. Only "/" separates segments; "?" and "#"
// are ordinary bytes here, so a caller splits off a query first.
ZYN_API TDotFreePath RemoveDotSegments(std::string_view Path, TDotSegmentOptions Options = {});

} // namespace zyn
