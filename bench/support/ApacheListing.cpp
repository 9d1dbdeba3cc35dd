/*
 * Generates synthetic WebDAV listings in memory and can frame a finished body as a raw chunked
 * HTTP answer. The full listing is one string to which a collection entry and then numbered file
 * entries are appended. Sizes, dates, etags and names all derive from the entry's index, so equal
 * arguments give identical bytes from run to run. The tiny listing skips the properties
 * altogether, and the framing step works on either body because it looks only at line ends.
 */
#include "bench/support/ApacheListing.h"

#include <cstdio>

namespace zyn::bench {

namespace {

constexpr const char* SupportedLock = "<D:supportedlock>\n"
                                      "<D:lockentry>\n"
                                      "<D:lockscope><D:exclusive/></D:lockscope>\n"
                                      "<D:locktype><D:write/></D:locktype>\n"
                                      "</D:lockentry>\n"
                                      "<D:lockentry>\n"
                                      "<D:lockscope><D:shared/></D:lockscope>\n"
                                      "<D:locktype><D:write/></D:locktype>\n"
                                      "</D:lockentry>\n"
                                      "</D:supportedlock>\n";

// A fixed day with the seconds varied, so that entries are not byte copies.
std::string CreationDate(std::size_t Index) {
    char text[32];
    // Index 125 gives 08:02:05. The text repeats after 3600 entries.
    std::snprintf(text, sizeof text, "2026-12-21T08:%02zu:%02zuZ", (Index / 60) % 60, Index % 60);
    return text;
}

// Uses the same minute and second as CreationDate, so both dates of an entry agree.
std::string LastModified(std::size_t Index) {
    char text[48];
    std::snprintf(text, sizeof text, "Mon, 21 Dec 2026 08:%02zu:%02zu GMT", (Index / 60) % 60,
                  Index % 60);
    return text;
}

// Apache's etag: the size and the modification time in microseconds, in hex.
std::string ETag(std::size_t Size, std::size_t Index) {
    char text[48];
    std::snprintf(text, sizeof text, "\"%zx-%zx\"", Size,
                  static_cast<std::size_t>(0x6632089f00000) + Index * 7919);
    return text;
}

// Unlike a file entry, this one has no getcontentlength and no executable property. Href is
// inserted as it stands, so it must already be escaped for a URL and for XML.
void AppendCollection(std::string& Out, const std::string& Href) {
    Out += "<D:response xmlns:lp1=\"DAV:\" xmlns:lp2=\"http://apache.org/dav/props/\">\n";
    Out += "<D:href>" + Href + "</D:href>\n";
    Out += "<D:propstat>\n<D:prop>\n";
    Out += "<lp1:resourcetype><D:collection/></lp1:resourcetype>\n";
    Out += "<lp1:creationdate>" + CreationDate(0) + "</lp1:creationdate>\n";
    Out += "<lp1:getlastmodified>" + LastModified(0) + "</lp1:getlastmodified>\n";
    Out += "<lp1:getetag>" + ETag(4096, 0) + "</lp1:getetag>\n";
    Out += SupportedLock;
    Out += "<D:lockdiscovery/>\n";
    Out += "<D:getcontenttype>httpd/unix-directory</D:getcontenttype>\n";
    Out += "</D:prop>\n<D:status>HTTP/1.1 200 OK</D:status>\n</D:propstat>\n</D:response>\n";
}

void AppendFile(std::string& Out, const std::string& Collection, std::size_t Index) {
    // Stays within 10000 to 99999, so the length always has five digits and entries keep the same
    // size; index 1 gives 17919. The benchmark server that creates real files uses the same
    // formula, so change both together.
    const std::size_t size = 10000 + (Index * 7919) % 90000;
    Out += "<D:response xmlns:lp1=\"DAV:\" xmlns:lp2=\"http://apache.org/dav/props/\">\n";
    Out += "<D:href>" + Collection + ListingFileName(Index) + "</D:href>\n";
    Out += "<D:propstat>\n<D:prop>\n";
    Out += "<lp1:resourcetype/>\n";
    Out += "<lp1:creationdate>" + CreationDate(Index) + "</lp1:creationdate>\n";
    Out += "<lp1:getcontentlength>" + std::to_string(size) + "</lp1:getcontentlength>\n";
    Out += "<lp1:getlastmodified>" + LastModified(Index) + "</lp1:getlastmodified>\n";
    Out += "<lp1:getetag>" + ETag(size, Index) + "</lp1:getetag>\n";
    Out += "<lp2:executable>F</lp2:executable>\n";
    Out += SupportedLock;
    Out += "<D:lockdiscovery/>\n";
    Out += "<D:getcontenttype>text/plain</D:getcontenttype>\n";
    Out += "</D:prop>\n<D:status>HTTP/1.1 200 OK</D:status>\n</D:propstat>\n</D:response>\n";
}

} // namespace

// Padding to six digits keeps names equally long up to index 999999; index 1 gives file000001.txt.
std::string ListingFileName(std::size_t Index) {
    char text[32];
    std::snprintf(text, sizeof text, "file%06zu.txt", Index);
    return text;
}

std::string ApacheListingBody(std::size_t Files, const std::string& Collection) {
    std::string out;
    out.reserve(900 + Files * 810);
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    out += "<D:multistatus xmlns:D=\"DAV:\" xmlns:ns0=\"DAV:\">\n";
    AppendCollection(out, Collection);
    // Counts from 1 because index 0 supplies the collection's own dates and etag.
    for (std::size_t i = 1; i <= Files; ++i)
        AppendFile(out, Collection, i);
    out += "</D:multistatus>\n";
    return out;
}

// The entries carry no propstat, so a reader gets an href and no properties. Zero responses give
// an empty multistatus.
std::string TinyListingBody(std::size_t Responses) {
    std::string out;
    out.reserve(128 + Responses * 48);
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    out += "<D:multistatus xmlns:D=\"DAV:\">\n";
    for (std::size_t i = 1; i <= Responses; ++i) {
        out += "<D:response><D:href>/dav/t";
        out += std::to_string(i);
        out += "</D:href></D:response>\n";
    }
    out += "</D:multistatus>\n";
    return out;
}

std::string ApacheChunkedAnswer(const std::string& Body) {
    std::string out;
    out.reserve(Body.size() + Body.size() / 1000 + 512);
    out += "HTTP/1.1 207 Multi-Status\r\n"
           "Date: Mon, 21 Dec 2026 08:21:17 GMT\r\n"
           "Server: Apache/2.4.72 (Debian)\r\n"
           "Transfer-Encoding: chunked\r\n"
           "Content-Type: text/xml; charset=\"utf-8\"\r\n"
           "\r\n";
    constexpr std::size_t MinChunk = 8000;
    std::size_t start = 0;
    while (start < Body.size()) {
        std::size_t end = Body.size();
        // A remainder of 8000 bytes or less goes out whole, wherever its lines end.
        if (Body.size() - start > MinChunk) {
            // The search begins at the chunk's 8000th byte, so a line end exactly there closes a
            // chunk of 8000 bytes; otherwise the chunk runs on to the next line end, or to the end
            // of the body if there is none.
            std::size_t lineEnd = Body.find('\n', start + MinChunk - 1);
            end = lineEnd == std::string::npos ? Body.size() : lineEnd + 1;
        }
        char size[24];
        // Chunk sizes travel in hex and leave out the line break after the data: 8000 bytes are
        // announced as 1f40.
        std::snprintf(size, sizeof size, "%zx\r\n", end - start);
        out += size;
        out.append(Body, start, end - start);
        out += "\r\n";
        start = end;
    }
    // The zero-size chunk ends the body; without it a client on a kept-alive connection would wait
    // for more. An empty Body yields just this chunk after the head.
    out += "0\r\n\r\n";
    return out;
}

} // namespace zyn::bench
