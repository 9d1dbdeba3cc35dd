/*
 * Flattens one resource record into a single string, so that two records can be compared with a
 * plain string comparison.
 */
#include "tests/support/RecordText.h"

#include <cstdio>

namespace zyn::test {

std::string RecordText(const TResource& R, bool WithTimeout) {
    char numbers[160];
    // Seventeen significant digits tell any two different doubles apart, so even the smallest date
    // difference shows. The longest output of these six values fits the buffer.
    std::snprintf(numbers, sizeof numbers, "%.17g|%.17g|%lld|%d|%d|%d", R.FCreationDate,
                  R.FLastModified, static_cast<long long>(R.FContentLength), R.FIsHidden,
                  R.FIsCollection, R.FListIndex);
    const TSupportedLock& s = R.FSupportedLock;
    const TLockEntry& l = R.FLockEntry;
    // Each scope test adds one digit, so exclusive write locking alone reads 0100.
    return R.FHRef + "|" + R.FDisplayName + "|" + numbers + "|" + R.FContentType + "|" + R.FETag +
           "|" + R.FStatus + "|" + R.FPath + "|" + R.FName + "|" +
           std::to_string(s.FWriteScopes.Contains(lsShared)) +
           std::to_string(s.FWriteScopes.Contains(lsExclusive)) +
           std::to_string(s.FReadScopes.Contains(lsShared)) +
           std::to_string(s.FReadScopes.Contains(lsExclusive)) + "|" + std::to_string(l.FLockType) +
           std::to_string(l.FLockScope) + "|" + l.FOwner + "|" + l.FLockToken + "|" + l.FDepth +
           (WithTimeout ? "|" + l.FTimeout : std::string());
}

} // namespace zyn::test
