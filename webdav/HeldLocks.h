#pragma once
// The locks this client took itself: the token each LOCK answer gave, with
// the server and path it locks. Only these tokens are ever sent back in an
// If header; a token seen in a listing may be someone else's lock, and
// sending it would use that lock as if it were ours.
#include "platform/Export.h"

#include <string>
#include <string_view>
#include <vector>

namespace zyn {

struct THeldLock {
    std::string Origin;    // "http://host:port" of the server that granted it
    std::string Path;      // the request target that was locked, as sent
    std::string Token;     // the lock token URI, without angle brackets
    bool Infinite = false; // a depth-infinity lock: covers what lies below Path
};

class ZYN_API THeldLocks {
public:
    // Adds a lock (the same token again replaces the earlier entry).
    void Hold(THeldLock Lock);
    // Forgets the lock with this token on Origin; false when none was held.
    bool Release(std::string_view Origin, std::string_view Token);
    // The held locks of Origin that cover Path: a lock of Path itself and a
    // depth-infinity lock of a collection above it; with Inside, also the
    // locks of what lies below Path (a collection about to be deleted or
    // moved). Paths are compared decoded, a final "/" ignored.
    std::vector<THeldLock> Covering(std::string_view Origin, std::string_view Path,
                                    bool Inside = false) const;
    // Forgets the locks of Origin on Path and below it (what a DELETE or
    // MOVE of Path took away with the resource).
    void ReleaseAt(std::string_view Origin, std::string_view Path);
    // Whether a lock with this token on Origin is held.
    bool Holds(std::string_view Origin, std::string_view Token) const;
    const std::vector<THeldLock>& Locks() const { return FLocks; }
    bool Empty() const { return FLocks.empty(); }
    void Clear() { FLocks.clear(); }

private:
    std::vector<THeldLock> FLocks;
};

// A server path as two paths are compared: decoded (a server's "%c3%a9" and
// the client's "%C3%A9" name the same resource), without a final "/".
ZYN_API std::string PathKey(std::string_view Path);

// The value of an If header that submits Locks: one tagged list per lock,
// "<origin/path> (<token>)", joined by blanks; "" for none.
ZYN_API std::string IfHeaderValue(const std::vector<THeldLock>& Locks);

// The lock token of a LOCK answer: its Lock-Token header without the angle
// brackets, or else the token in the lockdiscovery of its body; "" if none.
// Depth receives the depth the body reports ("" when it reports none).
ZYN_API std::string LockTokenOfAnswer(std::string_view LockTokenHeader, std::string_view Body,
                                      std::string& Depth);

} // namespace zyn
