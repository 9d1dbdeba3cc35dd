// Reading one response element of a 207 Multi-Status answer into a resource
// record, and the names and dates derived from it.
#include "platform/HttpDate.h"
#include "platform/TextUtils.h"
#include "platform/UrlCode.h"
#include "webdav/ZynResManager.h"

namespace zyn {

namespace {

const TFindOptions SubstringUpper{foSubstring, foUpperCase};
const TFindOptions SubstringUpperSkipSelf{foSubstring, foUpperCase, foSkipSelf};

// Applies every property row whose text the child's name contains; the rows
// are independent, and a later child setting the same field wins.
void LoadProperty(TResource& R, const TZynXMLNode& C) {
    const std::string_view V = C.FValue.view();
    if (C.NameContains(":GETCONTENTLEN"))
        R.FContentLength = StrToInt64(V);
    if (C.NameContains(":DISPLAYNAME"))
        R.FDisplayName = V;
    if (C.NameContains(":GETETAG"))
        R.FETag = V;
    if (C.NameContains(":ISHIDDEN"))
        R.FIsHidden = StrToInt(V);
    if (C.NameContains(":ISCOLLECTION"))
        R.FIsCollection = StrToInt(V);
    if (C.NameContains(":GETCONTENTTYPE"))
        R.FContentType = V;
    if (C.NameContains(":GETLASTMODIF"))
        R.FLastModified = HttpDateToLocal(V);
    if (C.NameContains(":CREATIONDATE"))
        R.FCreationDate = ParseISODate(V);
    if (C.NameContains(":SUPPORTEDLOCK"))
        R.FSupportedLock.LoadFromSupportedLock(C);
    if (C.NameContains(":LOCKDISCOVERY"))
        R.FLockEntry.LoadFromLockDiscovery(C);
    // Depth 2 tests the resourcetype element and its first child only.
    if (C.NameContains(":RESOURCETYPE") && C.FindNode(":COLLECTION", SubstringUpper, 2) != nullptr)
        R.FIsCollection = 1;
}

// Where the server path of an absolute href begins: at the first "/" after
// "scheme://authority", or npos when the href is relative.
std::size_t AbsolutePathStart(std::string_view HRef, bool& Absolute) {
    Absolute = false;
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
    Absolute = true;
    return HRef.find('/', sep + 3);
}

} // namespace

void TResource::LoadFromResponse(const TZynXMLNode& Response) {
    // Pre-order search: the status of the first propstat, or the response's
    // own status when it has no propstat.
    if (const TZynXMLNode* S = Response.FindNode(":STATUS", SubstringUpper, 8))
        FStatus = S->FValue.str();
    if (!IsStatusOK(*this))
        return;
    const TZynXMLNode* PS = Response.FindNode(":PROPSTAT", SubstringUpper, 8);
    if (PS == nullptr)
        return;
    // The propstat's own name contains ":PROP" too, so it is skipped.
    const TZynXMLNode* P = PS->FindNode(":PROP", SubstringUpperSkipSelf, 4);
    if (P == nullptr)
        return;
    for (const TZynXMLNode* C : P->FChildren)
        LoadProperty(*this, *C);
}

void TResource::ResolveNames(std::string_view /*Host*/, std::string_view BasePath) {
    // The server path of an absolute href is what follows its authority, with
    // no regard to which host or port it names; a relative href is a path.
    const std::string_view href = FHRef;
    bool absolute = false;
    const std::size_t pathStart = AbsolutePathStart(href, absolute);
    if (!absolute)
        FPath = FHRef;
    else if (pathStart == std::string_view::npos)
        FPath = "/";
    else
        FPath = href.substr(pathStart);

    // The name is compared with the base path while both are still encoded.
    const std::string_view path = FPath;
    std::size_t nameStart = 0;
    if (BasePath.size() <= 1) {
        nameStart = !path.empty() && path[0] == '/' ? 1 : 0;
    } else if (const std::size_t p = path.find(BasePath); p != std::string_view::npos) {
        nameStart = p + BasePath.size();
    }
    FName = UrlDecode(path.substr(nameStart));
    if (!FName.empty() && FName.back() == '/')
        FName.pop_back();
    if (FName.empty())
        FName = ".";
}

std::string ParentPath(std::string_view Path) {
    if (Path.empty())
        return "/";
    std::size_t p;
    if (Path.back() == '/')
        p = Path.size() >= 2 ? Path.rfind('/', Path.size() - 2) : std::string_view::npos;
    else
        p = Path.rfind('/');
    if (p == std::string_view::npos)
        return "/";
    return std::string(Path.substr(0, p + 1));
}

TDateTime ParseISODate(std::string_view Text) {
    // Fixed positions of YYYY-MM-DDThh:mm:ss, read as UTC; separators and
    // anything after the seconds (fraction, zone) are not looked at.
    if (Text.size() < 19)
        return 0;
    auto field = [&](std::size_t Pos, std::size_t Len, int& Out) {
        int v = 0;
        for (std::size_t i = Pos; i < Pos + Len; ++i) {
            const char c = Text[i];
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        Out = v;
        return true;
    };
    int year, month, day, hour, minute, second;
    if (!field(0, 4, year) || !field(5, 2, month) || !field(8, 2, day) || !field(11, 2, hour) ||
        !field(14, 2, minute) || !field(17, 2, second))
        return 0;
    double value, offset;
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, value) ||
        !TryLocalOffsetFromUTC(offset))
        return 0;
    return value + offset;
}

} // namespace zyn
