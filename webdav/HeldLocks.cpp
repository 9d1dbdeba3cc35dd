// The table of the locks this client holds, and the If header that submits them.
#include "webdav/HeldLocks.h"

#include "platform/Streams.h"
#include "platform/TextUtils.h"
#include "platform/UrlCode.h"
#include "webdav/ElementSearch.h"
#include "webdav/ZynResManager.h"

#include <algorithm>

namespace zyn {

std::string PathKey(std::string_view Path) {
    std::string key = UrlDecode(Path);
    // The size test keeps the root as "/" instead of an empty key.
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

namespace {

const auto Key = PathKey;

// Whether Below lies inside the collection Above (both keys).
bool Inside(const std::string& Below, const std::string& Above) {
    // The added "/" keeps "/ab" from counting as inside "/a". The root already ends in one, and
    // "//" would match nothing below it.
    const std::string prefix = Above == "/" ? Above : Above + "/";
    return Below.size() > prefix.size() && Below.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

void THeldLocks::Hold(THeldLock Lock) {
    // Dropping an equal entry first keeps each pair of origin and token in the table at most once.
    Release(Lock.Origin, Lock.Token);
    FLocks.push_back(std::move(Lock));
}

bool THeldLocks::Release(std::string_view Origin, std::string_view Token) {
    const auto gone = std::remove_if(FLocks.begin(), FLocks.end(), [&](const THeldLock& L) {
        return L.Origin == Origin && L.Token == Token;
    });
    // Must be asked before the erase, which makes gone invalid.
    const bool found = gone != FLocks.end();
    FLocks.erase(gone, FLocks.end());
    return found;
}

void THeldLocks::ReleaseAt(std::string_view Origin, std::string_view Path) {
    const std::string key = Key(Path);
    // Only locks at or below the path go; a depth-infinity lock on a collection above it stays
    // held.
    std::erase_if(FLocks, [&](const THeldLock& L) {
        const std::string locked = Key(L.Path);
        return L.Origin == Origin && (locked == key || Inside(locked, key));
    });
}

bool THeldLocks::Holds(std::string_view Origin, std::string_view Token) const {
    return std::any_of(FLocks.begin(), FLocks.end(),
                       [&](const THeldLock& L) { return L.Origin == Origin && L.Token == Token; });
}

std::vector<THeldLock> THeldLocks::Covering(std::string_view Origin, std::string_view Path,
                                            bool WithInside) const {
    std::vector<THeldLock> out;
    const std::string key = Key(Path);
    for (const THeldLock& L : FLocks) {
        if (L.Origin != Origin)
            continue;
        const std::string locked = Key(L.Path);
        // With a lock on "/a", the path "/a/b" is covered only if the lock is Infinite. WithInside
        // looks the other way: for "/a" it also takes a lock on "/a/b".
        if (locked == key || (L.Infinite && Inside(key, locked)) ||
            (WithInside && Inside(locked, key)))
            out.push_back(L);
    }
    return out;
}

std::string IfHeaderValue(const std::vector<THeldLock>& Locks) {
    std::string value;
    for (const THeldLock& L : Locks) {
        if (!value.empty())
            value += ' ';
        // Each token is tied to the resource it locks. Path goes in as it was sent, not as its
        // decoded key.
        value += "<" + L.Origin + L.Path + "> (<" + L.Token + ">)";
    }
    return value;
}

std::string LockTokenOfAnswer(std::string_view LockTokenHeader, std::string_view Body,
                              std::string& Depth) {
    // Cleared first, so an answer without a body or a lockdiscovery leaves no depth from an
    // earlier call.
    Depth.clear();
    std::string token;
    if (std::string_view h = TrimView(LockTokenHeader); !h.empty()) {
        // The brackets come off only as a pair; a token sent without them is taken as it is.
        if (h.size() >= 2 && h.front() == '<' && h.back() == '>')
            h = h.substr(1, h.size() - 2);
        token = std::string(TrimView(h));
    }
    if (Body.empty())
        return token;
    TMemoryStream stream;
    stream.Write(Body.data(), Body.size());
    // Writing left the position at the end, and the reader has to start at the first byte.
    stream.SetPosition(0);
    TZynXMLReader reader;
    reader.LoadFromStream(stream);
    if (const TZynXMLNode* discovery =
            reader.FRoot->FindNode(":LOCKDISCOVERY", SubstringUpper, 10)) {
        TLockEntry entry;
        entry.LoadFromLockDiscovery(*discovery);
        Depth = entry.FDepth;
        // The header's token wins. The body is read even then, because the depth is taken from
        // there.
        if (token.empty())
            token = entry.FLockToken;
    }
    return token;
}

} // namespace zyn
