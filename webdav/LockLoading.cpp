// Placeholder bodies, replaced by the real reading of lock properties.
#include "webdav/ZynResManager.h"

namespace zyn {

void TSupportedLock::LoadFromSupportedLock(const TZynXMLNode&) {}
void TLockEntry::LoadFromLockDiscovery(const TZynXMLNode&) {}

} // namespace zyn
