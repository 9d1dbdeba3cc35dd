#pragma once
// Where the window's Rename, Move to… and Copy to… send a resource: the
// server path of the target, built from what the user typed.
#include "webdav/ZynResManager.h"

#include <string>

namespace zyn {

// The target of renaming R to Name: R's parent collection and Name as one
// segment (encoded like an upload's name), with a final "/" for a
// collection. Raises ERequestError for an empty name, "." and "..".
std::string RenameTarget(const TResource& R, const std::string& Name);

// The target of moving or copying R to the typed path Typed: a path not
// beginning with "/" is taken relative to Base (the listed collection);
// "." and ".." segments are resolved. A path ending in "/" names the
// collection to put R into under its own name; any other path is R's new
// path. Encoded as a request target; a collection's target ends in "/".
// Raises ERequestError for an empty path.
std::string MoveTarget(const TResource& R, const std::string& Typed, const std::string& Base);

// The decoded last segment of a server path ("/dav/a%20b/" gives "a b").
std::string TargetName(const std::string& Path);

} // namespace zyn
