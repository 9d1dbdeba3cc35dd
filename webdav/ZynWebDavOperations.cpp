// The resource operations: one exchange each on the selected resource (or,
// for MKCOL and PUT, under the base path), judged by the answer's status.
#include "platform/Errors.h"
#include "platform/PathEncode.h"
#include "platform/ReplacingFile.h"
#include "webdav/HttpExchange.h"
#include "webdav/ZynResManager.h"

namespace zyn {

void TZynWebDav::RequireSelection() const {
    if (Selected() == nullptr)
        throw ESelectionError("Select resource first");
}

std::string TZynWebDav::SelectedTarget() const {
    RequireSelection();
    const TResourcePtr res = Selected();
    // An empty target would make "DELETE  HTTP/1.1", which servers read
    // as they please.
    if (res->FPath.empty())
        throw ERequestError("The selected resource has no server path (href \"" + res->FHRef +
                            "\")");
    return EncodeRequestTarget(res->FPath);
}

bool TZynWebDav::CreateCollection(const std::string& Name) {
    // One segment whatever the name holds: "a/../b", "new?dir" or "%20"
    // name a collection of exactly that name under the base path. "." and
    // ".." name no new collection but the base path or its parent.
    if (Name == "." || Name == "..")
        throw ERequestError("\"" + Name + "\" is not a collection name");
    const std::string target = EncodeRequestTarget(FPath) + EncodeFileName(Name) + "/";
    PrepareRequest(dmMKCOL, target);
    // Inside a collection this client locked, the new member needs its lock.
    const std::vector<THeldLock> locks = SubmitHeldLocks({{target, false}});
    Execute(FRequestBody, FResponseBody);
    JudgeHeldLocks(locks, false);
    return FStatusCode == 201;
}

bool TZynWebDav::DeleteResource() {
    const std::string target = SelectedTarget();
    PrepareRequest(dmDELETE, target);
    const std::vector<THeldLock> locks = SubmitHeldLocks({{target, true}});
    Execute(FRequestBody, FResponseBody);
    JudgeHeldLocks(locks, false);
    const bool deleted = FStatusCode == 204 || FStatusCode == 200;
    // The locks went with the resource.
    if (deleted)
        FHeldLocks.ReleaseAt(Origin(), target);
    return deleted;
}

bool TZynWebDav::Download(const std::string& FileName) {
    PrepareRequest(dmGET, SelectedTarget());
    // Made before anything is sent; the file itself changes only when a
    // complete 200 answer has arrived. Any failure (a broken or cut answer,
    // an error raised while the body arrives) leaves it as it was, and the
    // temporary file goes with the stack.
    TReplacingFile file(FileName);
    // The body goes into the file when the answer is 200 and into the
    // response-body buffer otherwise, so that an error page never lands in
    // the file and the window can show it. A negative length leaves the
    // body unread (and the connection dropped): the file would get an empty
    // content in place of what the server sent.
    bool unread = false;
    ExecuteInto(FRequestBody, FResponseBody, [&](const TAnswerHead& Head) -> TStream& {
        unread = Head.Status == 200 && Head.Mode == bfLength && Head.Length < 0;
        if (Head.Status == 200)
            return file.Stream();
        return FResponseBody;
    });
    if (FStatusCode != 200)
        return false;
    if (unread)
        throw EProtocolError("Negative Content-Length in the answer: its body was not read");
    file.Commit();
    return true;
}

bool TZynWebDav::Upload(const std::string& FileName) {
    RequireSelection();
    std::string uri = EncodeRequestTarget(GetPath()) + EncodeFileName(ExtractFileName(FileName));
    PrepareRequest(dmPUT, uri);
    const std::vector<THeldLock> locks = SubmitHeldLocks({{uri, false}});
    const bool conditional = AddUploadCondition(uri);
    TFileStream file(FileName, TFileStream::fmOpenRead);
    Execute(file, FResponseBody);
    JudgeHeldLocks(locks, conditional);
    // A PUT that creates answers 201; one that replaces may answer 200 or 204.
    const bool stored = FStatusCode == 200 || FStatusCode == 201 || FStatusCode == 204;
    if (stored)
        RememberUpload(uri);
    return stored;
}

bool TZynWebDav::LockResource(const std::string& Owner, TLockType LockType, TLockScope LockScope) {
    const std::string target = SelectedTarget();
    const TResourcePtr res = Selected();
    PrepareRequest(dmLOCK, target);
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
    if (FStatusCode != 200)
        return false;
    // A collection is locked with "Depth: infinity" (the exchange adds it).
    HoldAnswerLock(target, IsDirectory(*res));
    return true;
}

bool TZynWebDav::UnlockResource() {
    const std::string target = SelectedTarget();
    TResourcePtr res = Selected();
    PrepareRequest(dmUNLOCK, target);
    const std::string token = res->FLockEntry.FLockToken;
    FRequestHeaders.Add("Lock-Token: <" + token + ">");
    Execute(FRequestBody, FResponseBody);
    if (FStatusCode != 204)
        return false;
    FHeldLocks.Release(Origin(), token);
    return true;
}

} // namespace zyn
