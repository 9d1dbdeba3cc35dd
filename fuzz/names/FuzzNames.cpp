// Fuzz target: an href and a base path as a server and the user may give
// them, through ResolveNames, the URL decoding and ParentPath. Beyond the
// sanitizers it checks what the window and the requests rely on: a listed
// resource always has a name, its server path is an absolute path without
// dot segments (or, refused, none at all), decoding never grows a text, and
// climbing up by ParentPath always reaches "/".
#include "platform/UrlCode.h"
#include "webdav/ZynResManager.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace zyn;

[[noreturn]] void Broken(const char* What) {
    std::fprintf(stderr, "invariant broken: %s\n", What);
    std::abort();
}

void CheckDecode(const std::string& Text) {
    const std::string decoded = UrlDecode(Text);
    if (decoded.size() > Text.size())
        Broken("URL decoding made the text longer");
    if (Text.find('%') == std::string::npos && decoded != Text)
        Broken("URL decoding changed a text without escapes");
    if (Text.find('\0') == std::string::npos && decoded.find('\0') != std::string::npos)
        Broken("URL decoding produced a NUL byte");
}

void CheckParents(const std::string& Path) {
    std::string p = Path;
    // Each step is shorter than the last, so the climb ends within the length.
    for (std::size_t steps = 0; p != "/"; ++steps) {
        const std::string parent = ParentPath(p);
        if (parent.empty() || parent.back() != '/')
            Broken("a parent path does not end in /");
        if (parent != "/" &&
            (parent.size() >= p.size() || p.compare(0, parent.size(), parent) != 0))
            Broken("a parent path is not a shorter prefix of its path");
        if (steps > Path.size() + 1)
            Broken("climbing by ParentPath does not reach /");
        p = parent;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    FuzzedDataProvider in(Data, Size);
    const std::string base = in.ConsumeRandomLengthString(256);
    const std::string href = in.ConsumeRemainingBytesAsString();

    TResource r;
    r.FHRef = href;
    if (!r.ResolveNames("127.0.0.1", base)) {
        if (!r.FPath.empty() || !r.FName.empty())
            Broken("a refused href left a path or a name");
    } else {
        if (r.FName.empty())
            Broken("a resolved name is empty");
        if (r.FPath.empty() || r.FPath[0] != '/')
            Broken("a server path is not absolute");
        const std::string segments = r.FPath.substr(0, r.FPath.find('?')) + "/";
        if (segments.find("/./") != std::string::npos || segments.find("/../") != std::string::npos)
            Broken("a server path holds a dot segment");
        CheckParents(r.FPath);
    }

    CheckDecode(href);
    CheckDecode(base);
    CheckParents(href);
    CheckParents(base);
    return 0;
}
