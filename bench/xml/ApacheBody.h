#pragma once
// Generated 207 Multi-Status bodies in the shape Apache mod_dav answers a
// depth-1 allprop PROPFIND: D: for the structure, lp1:/lp2: for the live
// properties declared on every response, one propstat, supportedlock with
// two lockentries, one element per line; about 800 bytes per entry.
#include <cstddef>
#include <string>

namespace zyn::benchxml {

// The collection /dav/big/ and Entries files in it.
std::string ApacheBody(std::size_t Entries);

} // namespace zyn::benchxml
