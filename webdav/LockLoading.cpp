// Reading the two lock properties of a response element: the lock kinds a
// server offers (supportedlock) and the active lock (lockdiscovery).
#include "webdav/ElementSearch.h"
#include "webdav/ZynResManager.h"

namespace zyn {

namespace {

bool Finds(const TZynXMLNode& Node, std::string_view Text) {
    return Node.FindNode(Text, SubstringUpperSkipSelf, 2) != nullptr;
}

// The lock kinds that an upper-case name announces: the texts ":WRITE",
// ":READ", ":SHARED" and ":EXCLUSIVE" all begin with ":", so the name is
// looked at only after each of its colons.
struct TKinds {
    bool Write = false, Read = false, Shared = false, Exclusive = false;
};

void AddKinds(std::string_view UpperName, TKinds& K) {
    for (std::size_t colon = UpperName.find(':'); colon != std::string_view::npos;
         colon = UpperName.find(':', colon + 1)) {
        const std::string_view rest = UpperName.substr(colon + 1);
        K.Write = K.Write || rest.starts_with("WRITE");
        K.Read = K.Read || rest.starts_with("READ");
        K.Shared = K.Shared || rest.starts_with("SHARED");
        K.Exclusive = K.Exclusive || rest.starts_with("EXCLUSIVE");
    }
}

} // namespace

void TSupportedLock::LoadFromSupportedLock(const TZynXMLNode& Node) {
    FWriteScopes = TLockScopes{};
    FReadScopes = TLockScopes{};
    // The indications are cleared once and carry over from one lock entry to
    // the next, so each entry adds to what the earlier ones announced.
    TKinds seen;
    for (const TZynXMLNode* C : Node.FChildren) {
        if (!C->NameContains(":LOCKENTRY"))
            continue;
        // The lockscope and locktype elements are passed over; the elements
        // inside them name the kinds.
        for (const TZynXMLNode* E : C->FChildren)
            for (const TZynXMLNode* G : E->FChildren)
                AddKinds(G->FUpperName.view(), seen);
        if (seen.Write) {
            if (seen.Shared)
                FWriteScopes.Include(lsShared);
            if (seen.Exclusive)
                FWriteScopes.Include(lsExclusive);
        }
        if (seen.Read) {
            if (seen.Shared)
                FReadScopes.Include(lsShared);
            if (seen.Exclusive)
                FReadScopes.Include(lsExclusive);
        }
    }
}

void TLockEntry::LoadFromLockDiscovery(const TZynXMLNode& Node) {
    // Only the first active lock is read.
    const TZynXMLNode* A = Node.FindNode(":ACTIVELOCK", SubstringUpper, 8);
    if (A == nullptr)
        return;
    for (const TZynXMLNode* C : A->FChildren) {
        if (C->NameContains(":LOCKTYPE")) {
            if (Finds(*C, ":WRITE"))
                FLockType = ltWrite;
            else if (Finds(*C, ":READ"))
                FLockType = ltRead;
        }
        if (C->NameContains(":LOCKSCOPE")) {
            // ":SHARE" is contained in the name of the shared element.
            if (Finds(*C, ":SHARE"))
                FLockScope = lsShared;
            else if (Finds(*C, ":EXCLUSIVE"))
                FLockScope = lsExclusive;
        }
        if (C->NameContains(":LOCKTOKEN"))
            if (const TZynXMLNode* H = C->FindNode(":HREF", SubstringUpperSkipSelf, 2))
                FLockToken = H->FValue.str();
        if (C->NameContains(":OWNER")) {
            // The owner's text, then each element inside it as name=value,
            // every entry ended by one CR.
            FOwner = "owner=" + C->FValue.str() + '\r';
            for (const TZynXMLNode* K : C->FChildren)
                FOwner += K->FName.str() + "=" + K->FValue.str() + '\r';
        }
        if (C->NameContains(":DEPTH"))
            FDepth = C->FValue.str();
        if (C->NameContains(":TIMEOUT"))
            FTimeout = C->FValue.str();
    }
}

} // namespace zyn
