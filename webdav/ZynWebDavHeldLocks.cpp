// The client's use of the locks it holds: taken from a LOCK answer,
// submitted in the If header of the writes they cover, and forgotten when
// an answer says they are gone.
#include "platform/Authority.h"
#include "platform/TextUtils.h"
#include "webdav/ZynResManager.h"

#include <algorithm>

namespace zyn {

std::string TZynWebDav::Origin() const {
    return OriginText(FHost, FPort, FSecure);
}

std::string TZynWebDav::AnswerHeader(std::string_view Name) const {
    // Line 0 is the status line.
    for (int i = 1; i < FResponseHeaders.Count(); ++i) {
        const std::string_view line = FResponseHeaders[i];
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && SameText(TrimView(line.substr(0, colon)), Name))
            return std::string(TrimView(line.substr(colon + 1)));
    }
    return "";
}

void TZynWebDav::HoldAnswerLock(const std::string& URI, bool SentInfinity) {
    std::string depth;
    const std::string token =
        LockTokenOfAnswer(AnswerHeader("Lock-Token"), FResponseBody.View(), depth);
    if (token.empty())
        return;
    const bool infinite = depth.empty() ? SentInfinity : SameText(depth, "infinity");
    FHeldLocks.Hold({Origin(), URI, token, infinite});
}

std::vector<THeldLock>
TZynWebDav::SubmitHeldLocks(const std::vector<std::pair<std::string, bool>>& Targets) {
    std::vector<THeldLock> sent;
    const std::string origin = Origin();
    for (const auto& [path, inside] : Targets)
        for (THeldLock& L : FHeldLocks.Covering(origin, path, inside))
            if (std::none_of(sent.begin(), sent.end(),
                             [&](const THeldLock& S) { return S.Token == L.Token; }))
                sent.push_back(std::move(L));
    if (!sent.empty())
        FRequestHeaders.Add("If: " + IfHeaderValue(sent));
    return sent;
}

void TZynWebDav::JudgeHeldLocks(const std::vector<THeldLock>& Sent, bool OtherConditions) {
    // A 423 says someone else's lock is in the way, not that ours is gone.
    if (FStatusCode != 412)
        return;
    const std::string_view body = FResponseBody.View();
    for (const THeldLock& L : Sent)
        if (!OtherConditions || body.find(L.Token) != std::string_view::npos)
            FHeldLocks.Release(L.Origin, L.Token);
}

} // namespace zyn
