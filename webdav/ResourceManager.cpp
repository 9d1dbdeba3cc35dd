/*
 * Holds the list of resources with its current index and path, and reads status lines and the
 * collection flag of a resource. The remote manager adds the host, the login and the request and
 * response buffers, which PrepareRequest empties before they are filled again. Changes of path go
 * through SetPath, which tells the listener.
 */
#include "webdav/ZynResManager.h"

#include "platform/TextUtils.h"
#include "webdav/StatusLine.h"

namespace zyn {

bool IsDirectory(const TResource& R) {
    // A negative flag means the server did not say, and then the content type decides:
    // "httpd/unix-directory" counts as a directory.
    if (R.FIsCollection >= 0)
        return R.FIsCollection != 0;
    return Contains(UpperCase(R.FContentType), "-DIRECTORY");
}

std::int32_t StatusLineCode(std::string_view Line) {
    if (Line.substr(0, 5) != "HTTP/")
        return -1;
    // Positions are fixed: in "HTTP/1.1 207 Multi-Status" the code starts at 9 and the text at 13.
    const std::string_view code = Line.size() > 9 ? Line.substr(9, 4) : std::string_view();
    return StrToInt(TrimView(code));
}

std::string StatusLineText(std::string_view Line) {
    if (Line.substr(0, 5) != "HTTP/")
        return {};
    return Line.size() > 13 ? Trim(Line.substr(13)) : std::string();
}

std::int32_t StatusCode(const TResource& R) {
    return StatusLineCode(R.FStatus);
}

std::string StatusText(const TResource& R) {
    return StatusLineText(R.FStatus);
}

bool IsStatusOK(const TResource& R) {
    return StatusCode(R) == 200;
}

void TCustomResourceManager::SetPath(const std::string& Value) {
    if (Value == FPath)
        return;
    // Stored before the callback runs, so the listener sees the new path.
    FPath = Value;
    if (FOnPathChange)
        FOnPathChange(*this);
}

TResourcePtr TCustomResourceManager::GetResource(std::int32_t Index) const {
    if (Index < 0 || Index > Count() - 1)
        return nullptr;
    return FResources[static_cast<std::size_t>(Index)].Object;
}

void TCustomResourceManager::SetItemIndex(std::int32_t Value) {
    if (Value == FItemIndex)
        return;
    // An index out of range is ignored and the old one stays. In an empty list no index is
    // accepted.
    if (Value >= 0 && Value <= Count() - 1)
        FItemIndex = Value;
}

void TCustomResourceManager::Refresh() {
    // The records stay alive for whoever still holds them (the window's table).
    FResources.clear();
    FItemIndex = 0;
}

TResourcePtr TCustomResourceManager::AddResource(const std::string& HRef) {
    auto res = std::make_shared<TResource>();
    res->FHRef = HRef;
    // Count before the insertion is the position the new record gets.
    res->FListIndex = Count();
    FResources.push_back({HRef, res});
    return res;
}

void TRemoteResourceManager::SetHost(const std::string& Value) {
    FHost = Value;
    // The listener hears of this only if the path was not "/" already.
    SetPath("/");
}

void TRemoteResourceManager::PrepareRequest(TDAVMethod, const std::string&) {
    FRequestHeaders.Clear();
    FResponseHeaders.Clear();
    FRequestBody.SetSize(0);
    FRequestBody.SetPosition(0);
    FResponseBody.SetSize(0);
    FResponseBody.SetPosition(0);
}

bool TRemoteResourceManager::Open(const std::string& Host, const std::string& Port,
                                  const std::string& User, const std::string& Password) {
    FHost = Host;
    FPort = StrToInt(Port);
    FUser = User;
    FPassword = Password;
    return Connect();
}

} // namespace zyn
