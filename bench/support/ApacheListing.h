#pragma once
// Builds a 207 Multi-Status answer to a depth-1 allprop PROPFIND in the shape
// that Apache mod_dav sends it: D: for the structure, lp1: for the live
// properties, one propstat per response, supportedlock with two lockentries,
// an empty lockdiscovery, getetag and getcontenttype; the collection first;
// one element per line; chunked in blocks of about 8 KB cut at line ends.
#include <cstddef>
#include <string>

namespace zyn::bench {

// The XML body of a listing of Files files under the collection Collection
// (which starts and ends with "/"). About 805 bytes per file.
std::string ApacheListingBody(std::size_t Files, const std::string& Collection);

// A body of Responses response elements that hold nothing but a short href
// each ("/dav/t1", "/dav/t2", ...), one per line: the smallest responses that
// still make a listed entry, for the memory that each entry costs by itself.
std::string TinyListingBody(std::size_t Responses);

// The whole answer as it travels: status line, headers and the body in
// chunks the way Apache cuts them (a chunk closes at the first line end once
// it holds 8000 bytes or more).
std::string ApacheChunkedAnswer(const std::string& Body);

// The name of file number Index (from 1) of a generated listing.
std::string ListingFileName(std::size_t Index);

} // namespace zyn::bench
