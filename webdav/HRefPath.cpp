#include "webdav/HRefPath.h"

#include "platform/DotSegments.h"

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
    // A ".." above the root is refused, not stopped at the root as a
    // browser would: no request may name what lies outside the server's tree.
    TDotFreePath path =
        RemoveDotSegments(std::string_view(merged).substr(0, query), {doEncodedDots});
    if (path.AboveRoot)
        return std::nullopt;
    if (query != std::string::npos)
        path.Path += merged.substr(query);
    return std::move(path.Path);
}

} // namespace zyn
