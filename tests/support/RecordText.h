#pragma once
// Every field of a resource record on one line, for comparing the records
// of two listings field by field.
#include "webdav/ZynResManager.h"

#include <string>

namespace zyn::test {

// The fields in declaration order, "|" between them; a lock's timeout is left
// out on request (it counts down between two listings of a live server).
std::string RecordText(const TResource& R, bool WithTimeout = true);

} // namespace zyn::test
