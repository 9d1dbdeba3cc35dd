// Reading one response element of a 207 Multi-Status answer into a resource
// record, and the names and dates derived from it.
#include "platform/HttpDate.h"
#include "platform/PathEncode.h"
#include "platform/TextUtils.h"
#include "platform/UrlCode.h"
#include "webdav/ElementSearch.h"
#include "webdav/HRefPath.h"
#include "webdav/ZynResManager.h"

namespace zyn {

namespace {

// The property rows: a row applies to a child whose upper-case name contains
// ":" followed by its text.
enum TPropertyRow : unsigned {
    prContentLength = 1u << 0,
    prDisplayName = 1u << 1,
    prETag = 1u << 2,
    prIsHidden = 1u << 3,
    prIsCollection = 1u << 4,
    prContentType = 1u << 5,
    prLastModified = 1u << 6,
    prCreationDate = 1u << 7,
    prSupportedLock = 1u << 8,
    prLockDiscovery = 1u << 9,
    prResourceType = 1u << 10,
};

struct TRowText {
    std::string_view Text; // after the ":"
    TPropertyRow Row;
};

constexpr TRowText RowTexts[] = {
    {"GETCONTENTLEN", prContentLength},
    {"DISPLAYNAME", prDisplayName},
    {"GETETAG", prETag},
    {"ISHIDDEN", prIsHidden},
    {"ISCOLLECTION", prIsCollection},
    {"GETCONTENTTYPE", prContentType},
    {"GETLASTMODIF", prLastModified},
    {"CREATIONDATE", prCreationDate},
    {"SUPPORTEDLOCK", prSupportedLock},
    {"LOCKDISCOVERY", prLockDiscovery},
    {"RESOURCETYPE", prResourceType},
};

// The rows whose texts the upper-case name contains. Every row text begins
// with ":", so the name is looked at only after each of its colons, once,
// instead of being searched once per row.
unsigned RowsOf(std::string_view UpperName) {
    unsigned rows = 0;
    for (std::size_t colon = UpperName.find(':'); colon != std::string_view::npos;
         colon = UpperName.find(':', colon + 1)) {
        const std::string_view rest = UpperName.substr(colon + 1);
        if (rest.empty())
            break;
        for (const TRowText& r : RowTexts)
            if (rest[0] == r.Text[0] && rest.starts_with(r.Text))
                rows |= r.Row;
    }
    return rows;
}

// Applies every property row whose text the child's name contains, in the
// order of the rows; the rows are independent, and a later child setting the
// same field wins.
void LoadProperty(TResource& R, const TZynXMLNode& C) {
    const unsigned rows = RowsOf(C.FUpperName.view());
    if (rows == 0)
        return;
    const std::string_view V = C.FValue.view();
    if (rows & prContentLength)
        R.FContentLength = StrToInt64(V);
    if (rows & prDisplayName)
        R.FDisplayName = V;
    if (rows & prETag)
        R.FETag = V;
    if (rows & prIsHidden)
        R.FIsHidden = StrToInt(V);
    if (rows & prIsCollection)
        R.FIsCollection = StrToInt(V);
    if (rows & prContentType)
        R.FContentType = V;
    if (rows & prLastModified)
        R.FLastModified = HttpDateToLocal(V);
    if (rows & prCreationDate)
        R.FCreationDate = ParseISODate(V);
    if (rows & prSupportedLock)
        R.FSupportedLock.LoadFromSupportedLock(C);
    if (rows & prLockDiscovery)
        R.FLockEntry.LoadFromLockDiscovery(C);
    // Depth 2 tests the resourcetype element and its first child only.
    if ((rows & prResourceType) && C.FindNode(":COLLECTION", SubstringUpper, 2) != nullptr)
        R.FIsCollection = 1;
}

} // namespace

void TResource::LoadFromResponse(const TZynXMLNode& Response) {
    // Pre-order search: the status of the first propstat, or the response's
    // own status when it has no propstat; and the first propstat, in the
    // same walk.
    static constexpr std::string_view Texts[] = {":STATUS", ":PROPSTAT"};
    const TZynXMLNode* found[2];
    Response.FindNodes(Texts, 2, 8, found);
    if (const TZynXMLNode* S = found[0])
        FStatus = S->FValue.view();
    if (!IsStatusOK(*this))
        return;
    const TZynXMLNode* PS = found[1];
    if (PS == nullptr)
        return;
    // The propstat's own name contains ":PROP" too, so it is skipped.
    const TZynXMLNode* P = PS->FindNode(":PROP", SubstringUpperSkipSelf, 4);
    if (P == nullptr)
        return;
    for (const TZynXMLNode* C : P->FChildren)
        LoadProperty(*this, *C);
}

bool TResource::ResolveNames(std::string_view Host, std::string_view BasePath) {
    return ResolveNames(Host, BasePath, EncodeRequestTarget(BasePath));
}

bool TResource::ResolveNames(std::string_view /*Host*/, std::string_view BasePath,
                             std::string_view CollectionPath) {
    // The server path of an absolute href is what follows its authority, with
    // no regard to which host or port it names; a relative one is read
    // against the listed collection.
    std::optional<std::string> resolved = ResolveHRefPath(CollectionPath, FHRef);
    if (!resolved) {
        FPath.clear();
        FName.clear();
        return false;
    }
    FPath = std::move(*resolved);

    // The base path is found in the path as typed; when the bytes differ
    // (a typed space or "%C3%A9" against a server's "%20" or "%c3%a9"),
    // both are compared decoded.
    // It is looked for anywhere in the path, not only at its start (a server
    // may answer with a prefix of its own before it); listings rely on it.
    const std::string_view path = FPath;
    if (BasePath.size() <= 1) {
        FName = UrlDecode(path.substr(!path.empty() && path[0] == '/' ? 1 : 0));
    } else if (const std::size_t p = path.find(BasePath); p != std::string_view::npos) {
        FName = UrlDecode(path.substr(p + BasePath.size()));
    } else {
        FName = UrlDecode(path);
        // Decoded as it was sent: a typed "%" that begins no escape went out
        // as "%25" and stands for itself.
        const std::string base = UrlDecode(EncodeRequestTarget(BasePath));
        if (const std::size_t d = FName.find(base); d != std::string::npos)
            FName.erase(0, d + base.size());
    }
    if (!FName.empty() && FName.back() == '/')
        FName.pop_back();
    if (FName.empty())
        FName.assign(1, '.');
    return true;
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
