#include "webdav/ZynResManager.h"

#include "platform/TextUtils.h"

namespace zyn {

bool IsDirectory(const TResource& R) {
    if (R.FIsCollection >= 0)
        return R.FIsCollection != 0;
    return Contains(UpperCase(R.FContentType), "-DIRECTORY");
}

std::int32_t StatusCode(const TResource& R) {
    const std::string& s = R.FStatus;
    if (s.compare(0, 5, "HTTP/") != 0)
        return -1;
    // Positions 10 to 13, 1-based.
    std::string_view code = s.size() > 9 ? std::string_view(s).substr(9, 4) : std::string_view();
    return StrToInt(TrimView(code));
}

std::string StatusText(const TResource& R) {
    const std::string& s = R.FStatus;
    if (s.compare(0, 5, "HTTP/") != 0)
        return {};
    return s.size() > 13 ? Trim(std::string_view(s).substr(13)) : std::string();
}

bool IsStatusOK(const TResource& R) {
    return StatusCode(R) == 200;
}

void TCustomResourceManager::SetPath(const std::string& Value) {
    if (Value == FPath)
        return;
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
    res->FListIndex = Count();
    FResources.push_back({HRef, res});
    return res;
}

void TRemoteResourceManager::SetHost(const std::string& Value) {
    FHost = Value;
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
