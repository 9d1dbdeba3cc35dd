// COPY and MOVE of the selected resource to a server path.
#include "platform/Errors.h"
#include "platform/PathEncode.h"
#include "webdav/ZynResManager.h"

namespace zyn {

bool TZynWebDav::CopyResource(const std::string& Destination, bool Overwrite) {
    return CopyOrMove(dmCOPY, Destination, Overwrite);
}

bool TZynWebDav::MoveResource(const std::string& Destination, bool Overwrite) {
    return CopyOrMove(dmMOVE, Destination, Overwrite);
}

bool TZynWebDav::CopyOrMove(TDAVMethod Method, const std::string& Destination, bool Overwrite) {
    const std::string source = SelectedTarget();
    // The header carries an absolute URI on this server: anything but a
    // path would name another place (or no URI at all).
    if (Destination.empty() || Destination.front() != '/')
        throw ERequestError("Destination \"" + Destination + "\" is no server path");
    const std::string target = EncodeRequestTarget(Destination);
    PrepareRequest(Method, source);
    FRequestHeaders.Add("Destination: " + Origin() + target);
    FRequestHeaders.Add(std::string("Overwrite: ") + (Overwrite ? "T" : "F"));
    // A MOVE takes the source away, so its locks are submitted too; both
    // write the target, and replacing it replaces what lies inside it.
    std::vector<std::pair<std::string, bool>> written;
    if (Method == dmMOVE)
        written.emplace_back(source, true);
    written.emplace_back(target, true);
    const std::vector<THeldLock> locks = SubmitHeldLocks(written);
    // The exchange adds "Depth: infinity" for a collection.
    Execute(FRequestBody, FResponseBody);
    JudgeHeldLocks(locks, !Overwrite);
    const bool done = FStatusCode == 201 || FStatusCode == 204;
    // Locks do not travel with a moved resource: the source's are gone.
    if (done && Method == dmMOVE)
        FHeldLocks.ReleaseAt(Origin(), source);
    return done;
}

} // namespace zyn
