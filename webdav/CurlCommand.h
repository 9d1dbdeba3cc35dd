#pragma once
// A past request as a curl command line, for a user who wants to repeat it
// outside the client or show it to a server's administrator.
#include "platform/Export.h"

#include <string>
#include <string_view>

namespace zyn {

struct TExchangeRecord;

// A command line for a POSIX shell that makes curl send the request of R
// again: the method, the URL, every header line as sent (but Host and
// Content-Length, which curl writes itself, and the credentials), the body,
// HTTP/1.1, no URL globbing, the path as it is. Every argument is quoted
// for the shell, so nothing in a name, a header or a body can become part
// of the command. The body comes from BodyFile when one is named, else
// from the record when the log kept it whole and it is text; certificates
// are always verified (no -k). Credentials go as "-u user", for which curl
// asks the password, or, when WithCredentials and the log kept the
// password, as "-u user:password". Raises ERequestError for a header line
// holding CR, LF or NUL and for a body that is neither named nor kept
// whole as text.
ZYN_API std::string CurlCommand(const TExchangeRecord& R, bool WithCredentials,
                                const std::string& BodyFile = "");

// Whether CurlCommand can give R's body without a file: there is none, or
// the log kept it whole and it is text.
ZYN_API bool CurlCarriesBody(const TExchangeRecord& R);

// Text quoted for a POSIX shell: as it is when it holds only bytes that no
// shell reads specially, else in single quotes ("'" written as '\'').
ZYN_API std::string ShellQuoted(std::string_view Text);

} // namespace zyn
