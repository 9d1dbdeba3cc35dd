#pragma once
// The bodies of the robustness benchmark: 207 answers to a listing of /dav/
// shaped the way a hostile server would shape them, and ordinary ones of the
// same size to compare with.
#include <cstddef>
#include <string>

namespace zyn::bench {

// One response whose prop holds Count empty elements with distinct 8-byte
// names. Colliding: names whose hashes under an unkeyed multiply-xorshift
// function agree in their low 32 bits (all start at one slot of such a
// table); otherwise random names of the same bytes and length.
std::string NamesBody(std::size_t Count, bool Colliding);

// One response whose href is Size bytes long in all.
std::string LongTextBody(std::size_t Size);

// As many responses holding nothing but a short href as fill Size bytes.
std::string TinyResponsesBody(std::size_t Size, std::size_t& Responses);

// One response holding elements nested one inside the other, as many as
// fill Size bytes, never closed.
std::string DeepNestingBody(std::size_t Size);

// One response whose prop holds as many empty elements as fill Size bytes.
std::string SiblingsBody(std::size_t Size);

// As many small records as fill Size bytes: each response an href and a
// propstat of four one-byte properties and its status.
std::string TinyRecordsBody(std::size_t Size, std::size_t& Records);

// An Apache-shaped listing padded with line breaks to exactly Size bytes
// (Size must be at least the listing of one file).
std::string OrdinaryBody(std::size_t Size, std::size_t& Files);

// Empty elements in a multistatus, Decoded bytes in all, deflated.
std::string DeflateBomb(std::size_t Decoded);

// An Apache-shaped listing whose deflated form is about Compressed bytes,
// deflated; Decoded receives the size before deflating.
std::string DeflatedOrdinary(std::size_t Compressed, std::size_t& Files, std::size_t& Decoded);

// The whole answer: a 207 head with Content-Length, and Content-Encoding:
// deflate when Deflated holds.
std::string Answer(const std::string& Body, bool Deflated);

} // namespace zyn::bench
