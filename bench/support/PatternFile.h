#pragma once
// Files of pseudo-random bytes for the transfer benchmarks: fast to write,
// incompressible, and different at every offset, so that a shifted or
// repeated block shows up when the copies are compared.
#include <cstdint>
#include <string>

namespace zyn::bench {

// Writes Bytes bytes to FileName (replacing it); exits with a message when
// the file cannot be written.
void WritePatternFile(const std::string& FileName, std::uint64_t Bytes);

} // namespace zyn::bench
