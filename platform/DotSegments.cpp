#include "platform/DotSegments.h"

#include <vector>

namespace zyn {

namespace {

// 1 for ".", 2 for "..", 0 for any other segment; with Encoded, each dot
// may also be written "%2e".
int DotCount(std::string_view Segment, bool Encoded) {
    int dots = 0;
    while (!Segment.empty()) {
        if (Segment[0] == '.') {
            Segment.remove_prefix(1);
        } else if (Encoded && Segment.size() >= 3 && Segment[0] == '%' && Segment[1] == '2' &&
                   (Segment[2] == 'e' || Segment[2] == 'E')) {
            Segment.remove_prefix(3);
        } else {
            return 0;
        }
        if (++dots > 2)
            return 0;
    }
    return dots;
}

} // namespace

TDotFreePath RemoveDotSegments(std::string_view Path, TDotSegmentOptions Options) {
    const bool encoded = Options.Contains(doEncodedDots);
    const bool dropEmpty = Options.Contains(doDropEmptySegments);
    TDotFreePath result;
    std::vector<std::string_view> kept;
    bool endsAsFolder = false;
    std::string_view rest = Path;
    if (!rest.starts_with('/')) {
        // A relative path loses its leading "./" and "../" first, as the
        // standard algorithm has it: ".//a" is "/a", not "//a".
        for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos;) {
            const int dots = DotCount(rest.substr(0, slash), encoded);
            if (dots == 0)
                break;
            result.AboveRoot = result.AboveRoot || dots == 2;
            rest.remove_prefix(slash + 1);
        }
    }
    if (rest.starts_with('/'))
        rest.remove_prefix(1);
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        const int dots = DotCount(segment, encoded);
        if (dots == 2) {
            if (kept.empty())
                result.AboveRoot = true;
            else
                kept.pop_back();
        } else if (dots == 0 && !(segment.empty() && (last || dropEmpty))) {
            kept.push_back(segment);
        }
        if (last) {
            // "/a/." and "/a/b/.." name the collection "/a/", as "/a/" does.
            endsAsFolder = dots > 0 || segment.empty();
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    result.Path.assign(1, '/');
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            result.Path += '/';
        result.Path += kept[i];
    }
    if (endsAsFolder && !kept.empty())
        result.Path += '/';
    return result;
}

} // namespace zyn
