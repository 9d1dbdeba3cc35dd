/*
 * Builds the answer bodies of the robustness benchmark, both the shapes that strain a listing and
 * the ordinary Apache listings they are measured against. Most builders repeat one small element
 * until the wanted size is reached, close the document and fill the rest with newlines, so that
 * two bodies of one size can be compared. Counts of what went in are handed back through reference
 * parameters, for the caller to check the listing against. Answer finally puts the HTTP head
 * before a body, which for a deflated answer must already be compressed.
 */
#include "bench/hostile/HostileBodies.h"

#include "bench/support/ApacheListing.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>

namespace zyn::bench {

namespace {

const std::string Head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<D:multistatus xmlns:D=\"DAV:\">\n";
const std::string End = "</D:multistatus>\n";
// Opens one response down to its prop, and PropTail closes it again; whatever is put between them
// becomes children of that single prop.
const std::string PropHead = "<D:response><D:href>/dav/</D:href><D:propstat><D:prop>";
const std::string PropTail =
    "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";

// The unkeyed hash that the names are built against: h = Mix(seed ^ word)
// for an 8-byte name, Mix(x) = y ^ (y >> 31) with y = x * Mul.
constexpr std::uint64_t Mul = 0xbf58476d1ce4e5b9ull;
constexpr std::uint64_t Seed = 0x9E3779B97F4A7C15ull ^ 8;

// Undoes Mix. Xoring in the shifts by 31 and 62 reverts y ^ (y >> 31), as a further shift by 93
// would leave nothing of 64 bits; multiplying by the inverse of Mul then gives x. An odd number is
// its own inverse in the lowest 3 bits and each step doubles the correct bits, so six steps more
// than cover 64.
std::uint64_t UnMix(std::uint64_t H) {
    std::uint64_t inverse = Mul; // Newton's iteration for the inverse of an odd number
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - Mul * inverse;
    return (H ^ (H >> 31) ^ (H >> 62)) * inverse;
}

// Refuses control characters, the space and the characters that would end or alter a tag, so that
// eight accepted bytes stay one element name.
bool NameByte(unsigned char C) {
    return C > 32 && !std::strchr("<>/?!&=\"'", C);
}

std::string Deflate(const std::string& Data) {
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK)
        throw std::runtime_error("deflateInit");
    // deflateBound gives room for the worst case, which lets a single call with Z_FINISH complete
    // the stream. Both sizes must fit zlib's uInt.
    std::string out(deflateBound(&z, Data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    z.avail_in = static_cast<uInt>(Data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

} // namespace

std::string NamesBody(std::size_t Count, bool Colliding) {
    std::string body = Head + PropHead;
    // Each element takes 11 bytes: the opening bracket, 8 of name and 2 to close it.
    body.reserve(body.size() + Count * 11 + PropTail.size() + End.size());
    // The fixed seed gives the same names on every run.
    std::mt19937_64 rng(17);
    std::uint64_t k = 0;
    for (std::size_t made = 0; made < Count;) {
        char name[8];
        if (Colliding) {
            // Chosen so that the hash of the name comes out as k << 32: 0x100000000 for k = 1,
            // 0x200000000 for k = 2. The low 32 bits are zero in all of them, so a table that
            // picks slots by low bits puts them in one slot, while the names themselves differ.
            const std::uint64_t word = UnMix(++k << 32) ^ Seed;
            std::memcpy(name, &word, 8);
        } else {
            for (char& c : name)
                do
                    c = static_cast<char>(rng());
                while (!NameByte(static_cast<unsigned char>(c)));
        }
        // A computed word can hold a refused byte; it is dropped and the next k tried, without
        // counting towards made.
        if (!std::all_of(name, name + 8,
                         [](char c) { return NameByte(static_cast<unsigned char>(c)); }))
            continue;
        body += '<';
        body.append(name, 8);
        body += "/>";
        ++made;
    }
    return body + PropTail + End;
}

std::string LongTextBody(std::size_t Size) {
    const std::string before = Head + "<D:response><D:href>/dav/";
    const std::string after = "</D:href></D:response>\n" + End;
    std::string body = before;
    // The min keeps the unsigned difference from wrapping: a Size smaller than the frame gives no
    // filler, and the body is then longer than Size.
    body.append(Size - std::min(Size, before.size() + after.size()), 'a');
    return body + after;
}

std::string TinyResponsesBody(std::size_t Size, std::size_t& Responses) {
    std::string body = Head;
    body.reserve(Size + 64);
    Responses = 0;
    char line[64];
    // Sets aside 64 bytes, the whole line buffer, for the next response, so the body can't outgrow
    // Size; the newlines below make up the difference.
    while (body.size() + 64 + End.size() < Size) {
        const int n =
            std::snprintf(line, sizeof line,
                          "<D:response><D:href>/dav/f%zu</D:href></D:response>\n", ++Responses);
        body.append(line, static_cast<std::size_t>(n));
    }
    body += End;
    body.append(Size > body.size() ? Size - body.size() : 0, '\n');
    return body;
}

// Nothing is ever closed, so the depth grows with each 3 bytes: 128 MB holds about 44.7 million
// levels.
std::string DeepNestingBody(std::size_t Size) {
    std::string body = Head + "<D:response><D:href>/dav/</D:href>";
    body.reserve(Size + 8);
    while (body.size() + 3 <= Size)
        body += "<a>";
    body.append(Size > body.size() ? Size - body.size() : 0, '\n');
    return body;
}

std::string SiblingsBody(std::size_t Size) {
    std::string body = Head + PropHead;
    body.reserve(Size + 8);
    while (body.size() + 4 + PropTail.size() + End.size() <= Size)
        body += "<a/>";
    body += PropTail + End;
    body.append(Size > body.size() ? Size - body.size() : 0, '\n');
    return body;
}

std::string TinyRecordsBody(std::size_t Size, std::size_t& Records) {
    std::string body = Head;
    body.reserve(Size + 512);
    Records = 0;
    char line[512];
    for (;;) {
        const int n = std::snprintf(
            line, sizeof line,
            "<D:response><D:href>/dav/f%zu</D:href><D:propstat><D:prop>"
            "<D:getcontentlength>1</D:getcontentlength><D:getetag>e</D:getetag>"
            "<D:displayname>d</D:displayname><D:getcontenttype>t</D:getcontenttype>"
            "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n",
            Records + 1);
        // The line is formatted first because its length grows with the digits of the number.
        // Records goes up only once the line is in, so it matches the body exactly.
        if (body.size() + static_cast<std::size_t>(n) + End.size() > Size)
            break;
        body.append(line, static_cast<std::size_t>(n));
        ++Records;
    }
    body += End;
    body.append(Size > body.size() ? Size - body.size() : 0, '\n');
    return body;
}

std::string OrdinaryBody(std::size_t Size, std::size_t& Files) {
    // Only a first guess, 163680 files for 128 MB. The loop takes away one file at a time until
    // the listing fits; a guess that is too low is evened out by newlines.
    Files = std::max<std::size_t>(1, Size / 820);
    std::string body = ApacheListingBody(Files, "/dav/");
    while (body.size() > Size && Files > 1)
        body = ApacheListingBody(--Files, "/dav/");
    body.append(Size > body.size() ? Size - body.size() : 0, '\n');
    return body;
}

std::string DeflateBomb(std::size_t Decoded) {
    std::string body = Head;
    body.reserve(Decoded + 8);
    while (body.size() + 4 + End.size() <= Decoded)
        body += "<a/>";
    body += End;
    return Deflate(body);
}

std::string DeflatedOrdinary(std::size_t Compressed, std::size_t& Files, std::size_t& Decoded) {
    // The listing's compression ratio, from a small one, gives the size.
    const std::string sample = ApacheListingBody(1000, "/dav/");
    const double ratio = double(sample.size()) / double(Deflate(sample).size());
    // With a ratio of 20, a compressed size of 1000000 asks for 20000000 / 805, or 24844 files.
    // The result only comes near the wanted size, as nothing is trimmed or filled up afterwards.
    Files = std::max<std::size_t>(1, std::size_t(double(Compressed) * ratio / 805.0));
    const std::string body = ApacheListingBody(Files, "/dav/");
    Decoded = body.size();
    return Deflate(body);
}

std::string Answer(const std::string& Body, bool Deflated) {
    std::string head = "HTTP/1.1 207 Multi-Status\r\n"
                       "Content-Type: text/xml; charset=\"utf-8\"\r\n";
    if (Deflated)
        head += "Content-Encoding: deflate\r\n";
    // The length counts the bytes as sent, so for a deflated body it is the compressed size.
    head += "Content-Length: " + std::to_string(Body.size()) + "\r\n\r\n";
    return head + Body;
}

} // namespace zyn::bench
