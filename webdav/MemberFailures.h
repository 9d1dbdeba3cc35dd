#pragma once
// The members a COPY, MOVE or DELETE of a collection could not handle: a
// 207 Multi-Status answer lists them, one response element each, with the
// status that member got.
#include "platform/Export.h"

#include <string>
#include <string_view>
#include <vector>

namespace zyn {

struct TMemberFailure {
    std::string HRef;   // as the server wrote it
    std::string Status; // its status line ("HTTP/1.1 423 Locked"), "" when none given
};

// The response elements of a Multi-Status body whose status is not a 2xx
// one, in document order; none for a body that is no Multi-Status.
ZYN_API std::vector<TMemberFailure> MemberFailures(std::string_view Body);

// One line per failure, "href: status", for a message; "" for none.
ZYN_API std::string MemberFailuresText(const std::vector<TMemberFailure>& Failures);

} // namespace zyn
