#pragma once
// The server path an href of a listing names: the href read as a URI
// reference against the listed collection (RFC 3986, section 5.2), its dot
// segments removed, so that what goes into a request line is always an
// absolute path on the server, inside its root.
#include <optional>
#include <string>
#include <string_view>

namespace zyn {

// The path HRef names when it stands in the listing of CollectionPath (the
// absolute path the listing asked for; a relative href is taken as a member
// of it, so a CollectionPath without its final "/" counts as one with it).
// An absolute URI gives what follows its authority, whatever host it names;
// an absolute path stays; any other reference is merged with the
// collection's path. "." and ".." segments (also written "%2e") are removed
// from the result; a query is kept, and so is a "#" with what follows it:
// servers send names holding "#" unescaped, and a listing never names a
// fragment of a resource. Empty when the
// path climbs above the root ("/dav/../../x"): no request may name it.
std::optional<std::string> ResolveHRefPath(std::string_view CollectionPath, std::string_view HRef);

} // namespace zyn
