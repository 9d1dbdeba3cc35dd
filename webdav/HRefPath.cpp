#include "webdav/HRefPath.h"

#include <vector>

namespace zyn {

namespace {

// Where the server path of an href that names a scheme and an authority
// ("http://host:port/...") or an authority alone ("//host/...") begins: at
// the first "/" after the authority, or at its end when none follows.
// npos when the href names neither.
std::size_t AfterAuthority(std::string_view HRef) {
    std::size_t authority;
    if (HRef.starts_with("//")) {
        authority = 2;
    } else {
        const std::size_t sep = HRef.find("://");
        if (sep == std::string_view::npos || sep == 0)
            return std::string_view::npos;
        // A scheme is a letter followed by letters, digits, "+", "-" or ".".
        for (std::size_t i = 0; i < sep; ++i) {
            const char c = HRef[i];
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
            if (!letter && (i == 0 || !other))
                return std::string_view::npos;
        }
        authority = sep + 3;
    }
    const std::size_t end = HRef.find_first_of("/?", authority);
    return end == std::string_view::npos ? HRef.size() : end;
}

// "." or ".." as a segment, its dots written as they are or as "%2e".
int DotCount(std::string_view Segment) {
    int dots = 0;
    while (!Segment.empty()) {
        if (Segment[0] == '.') {
            Segment.remove_prefix(1);
        } else if (Segment.size() >= 3 && Segment[0] == '%' && Segment[1] == '2' &&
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

// Path (which begins with "/") without its dot segments; false when a ".."
// would climb above the root, where the standard algorithm stops silently.
bool RemoveDotSegments(std::string_view Path, std::string& Out) {
    std::vector<std::string_view> kept;
    bool endsAsFolder = false;
    std::string_view rest = Path.substr(1);
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        const int dots = DotCount(segment);
        if (dots == 2) {
            if (kept.empty())
                return false;
            kept.pop_back();
        } else if (dots == 0 && !(last && segment.empty())) {
            kept.push_back(segment);
        }
        if (last) {
            // "/a/." and "/a/b/.." name the folder "/a/", as does "/a/".
            endsAsFolder = dots > 0 || segment.empty();
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    Out.assign(1, '/');
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            Out += '/';
        Out += kept[i];
    }
    if (endsAsFolder && !kept.empty())
        Out += '/';
    return true;
}

} // namespace

std::optional<std::string> ResolveHRefPath(std::string_view CollectionPath, std::string_view HRef) {
    std::string merged;
    if (const std::size_t start = AfterAuthority(HRef); start != std::string_view::npos) {
        merged = HRef.substr(start);
        if (merged.empty() || merged[0] != '/')
            merged.insert(0, 1, '/');
    } else if (!HRef.empty() && HRef[0] == '/') {
        merged = HRef;
    } else {
        // A member of the collection: its path, as a folder, then the reference.
        std::string_view base = CollectionPath.substr(0, CollectionPath.find('?'));
        if (base.empty() || base[0] != '/')
            merged = '/';
        merged += base;
        if (HRef.empty() || HRef[0] == '?') {
            merged += HRef;
        } else {
            if (merged.back() != '/')
                merged += '/';
            merged += HRef;
        }
    }
    const std::size_t query = merged.find('?');
    std::string path;
    if (!RemoveDotSegments(std::string_view(merged).substr(0, query), path))
        return std::nullopt;
    if (query != std::string::npos)
        path += merged.substr(query);
    return path;
}

} // namespace zyn
