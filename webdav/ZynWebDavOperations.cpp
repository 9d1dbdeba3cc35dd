// The resource operations: one exchange each on the selected resource (or,
// for MKCOL and PUT, under the base path), judged by the answer's status.
#include "platform/Errors.h"
#include "platform/PathEncode.h"
#include "webdav/ZynResManager.h"

namespace zyn {

void TZynWebDav::RequireSelection() const {
    if (Selected() == nullptr)
        throw ESelectionError("Select resource first");
}

bool TZynWebDav::CreateCollection(const std::string& Name) {
    PrepareRequest(dmMKCOL, FPath + Name + "/");
    Execute(FRequestBody, FResponseBody);
    return FStatusCode == 201;
}

bool TZynWebDav::DeleteResource() {
    RequireSelection();
    PrepareRequest(dmDELETE, Selected()->FPath);
    Execute(FRequestBody, FResponseBody);
    return FStatusCode == 204 || FStatusCode == 200;
}

bool TZynWebDav::Download(const std::string& FileName) {
    RequireSelection();
    PrepareRequest(dmGET, Selected()->FPath);
    // Created before the exchange; closed when it goes out of scope, also on
    // failure, keeping what had arrived.
    TFileStream file(FileName, TFileStream::fmCreate);
    Execute(FRequestBody, file);
    return FStatusCode == 200;
}

bool TZynWebDav::Upload(const std::string& FileName) {
    RequireSelection();
    std::string uri = GetPath() + EncodeFileName(ExtractFileName(FileName));
    PrepareRequest(dmPUT, uri);
    TFileStream file(FileName, TFileStream::fmOpenRead);
    Execute(file, FResponseBody);
    // A PUT that creates answers 201; one that replaces may answer 200 or 204.
    return FStatusCode == 200 || FStatusCode == 201 || FStatusCode == 204;
}

bool TZynWebDav::LockResource(const std::string& Owner, TLockType LockType, TLockScope LockScope) {
    RequireSelection();
    PrepareRequest(dmLOCK, Selected()->FPath);
    FRequestHeaders.Add("Timeout: Infinite, Second-4100000000");
    std::string body;
    body += "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n";
    body += "<D:lockinfo xmlns:D=\"DAV:\">\r\n";
    body += "<D:lockscope><D:";
    body += LockScopeNames[LockScope];
    body += "/></D:lockscope>\r\n";
    body += "<D:locktype><D:";
    body += LockTypeNames[LockType];
    body += "/></D:locktype>\r\n";
    body += "<D:owner>" + Owner + "</D:owner></D:lockinfo>";
    FRequestBody.Write(body);
    FContentType = "text/xml; charset=\"utf-8\"";
    Execute(FRequestBody, FResponseBody);
    return FStatusCode == 200;
}

bool TZynWebDav::UnlockResource() {
    RequireSelection();
    TResourcePtr res = Selected();
    PrepareRequest(dmUNLOCK, res->FPath);
    FRequestHeaders.Add("Lock-Token: <" + res->FLockEntry.FLockToken + ">");
    Execute(FRequestBody, FResponseBody);
    return FStatusCode == 204;
}

} // namespace zyn
