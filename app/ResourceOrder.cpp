/*
 * Compares table rows in layers: CompareResources takes kind and name from the records,
 * CompareListOrder settles the kind, and CompareNames decides between two of the same kind.
 */
#include "app/ResourceOrder.h"

#include "platform/TextUtils.h"
#include "webdav/ZynResManager.h"

#include <algorithm>

namespace zyn {

int CompareNames(std::string_view A, std::string_view B) {
    const std::size_t n = std::min(A.size(), B.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Equal bytes are equal capitals: a common run (the "file0" of a
        // big listing's names) is passed without upper-casing.
        i = static_cast<std::size_t>(std::mismatch(A.data() + i, A.data() + n, B.data() + i).first -
                                     A.data());
        // The common length held no difference; reading on would pass the end of the shorter name.
        if (i == n)
            break;
        // Unsigned, so that bytes above 127 sort after ASCII even where char is signed.
        const auto a = static_cast<unsigned char>(UpperChar(A[i]));
        const auto b = static_cast<unsigned char>(UpperChar(B[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    // "file" comes before "file1", while "File" and "file" compare as equal.
    if (A.size() == B.size())
        return 0;
    return A.size() < B.size() ? -1 : 1;
}

int CompareListOrder(bool DirA, std::string_view NameA, bool DirB, std::string_view NameB) {
    if (DirA && !DirB)
        return -1;
    if (DirB && !DirA)
        return 1;
    return CompareNames(NameA, NameB);
}

int CompareResources(const TResource& A, const TResource& B) {
    return CompareListOrder(IsDirectory(A), A.FName, IsDirectory(B), B.FName);
}

} // namespace zyn
