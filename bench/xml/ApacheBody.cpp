/*
 * Builds a synthetic WebDAV listing in one string: the XML prologue, a response for the
 * collection, one for each file index from 1 to the requested count, then the closing tag. An
 * entry depends on its index and the collection flag alone, so the same count gives the same bytes
 * on each run. Entry escapes nothing, so the texts it appends must already be valid XML.
 */
#include "bench/xml/ApacheBody.h"

#include <cstdio>

namespace zyn::benchxml {

namespace {

// The D: prefix used here is bound by the multistatus element that ApacheBody opens, not by the
// response around it.
const char* const Locks = "<D:supportedlock>\n"
                          "<D:lockentry>\n"
                          "<D:lockscope><D:exclusive/></D:lockscope>\n"
                          "<D:locktype><D:write/></D:locktype>\n"
                          "</D:lockentry>\n"
                          "<D:lockentry>\n"
                          "<D:lockscope><D:shared/></D:lockscope>\n"
                          "<D:locktype><D:write/></D:locktype>\n"
                          "</D:lockentry>\n"
                          "</D:supportedlock>\n"
                          "<D:lockdiscovery/>\n";

void Entry(std::string& Out, std::size_t I, bool Collection) {
    char href[64], created[40], modified[48], etag[48], length[24];
    if (Collection)
        std::snprintf(href, sizeof href, "/dav/big/");
    else if (I % 50 == 0) // names with "&" arrive escaped
        std::snprintf(href, sizeof href, "/dav/big/report&amp;notes-%07zu.txt", I);
    else
        std::snprintf(href, sizeof href, "/dav/big/document-%07zu.txt", I);
    // One second per index, repeating after 3600 entries: index 125 gives 07:02:05.
    const unsigned sec = static_cast<unsigned>(I % 60), min = static_cast<unsigned>(I / 60 % 60);
    std::snprintf(created, sizeof created, "2026-12-21T07:%02u:%02uZ", min, sec);
    std::snprintf(modified, sizeof modified, "Mon, 21 Dec 2026 07:%02u:%02u GMT", min, sec);
    // File sizes stay within 1000 to 900999; index 1 gives 8919, which opens its etag in hex as
    // 22d7.
    const std::size_t size = Collection ? 4096 : 1000 + (I * 7919) % 900000;
    std::snprintf(etag, sizeof etag, "\"%zx-6631fb01b%05zx\"", size, I % 0xfffff);
    std::snprintf(length, sizeof length, "%zu", size);

    Out += "<D:response xmlns:lp2=\"http://apache.org/dav/props/\" xmlns:lp1=\"DAV:\">\n"
           "<D:href>";
    Out += href;
    Out += "</D:href>\n<D:propstat>\n<D:prop>\n";
    Out += Collection ? "<lp1:resourcetype><D:collection/></lp1:resourcetype>\n"
                      : "<lp1:resourcetype/>\n";
    Out += "<lp1:creationdate>";
    Out += created;
    Out += "</lp1:creationdate>\n";
    // The collection's 4096 shows only in its etag, as hex 1000.
    if (!Collection) {
        Out += "<lp1:getcontentlength>";
        Out += length;
        Out += "</lp1:getcontentlength>\n";
    }
    Out += "<lp1:getlastmodified>";
    Out += modified;
    Out += "</lp1:getlastmodified>\n<lp1:getetag>";
    Out += etag;
    Out += "</lp1:getetag>\n";
    if (!Collection)
        Out += "<lp2:executable>F</lp2:executable>\n";
    Out += Locks;
    Out += Collection ? "<D:getcontenttype>httpd/unix-directory</D:getcontenttype>\n"
                      : "<D:getcontenttype>text/plain</D:getcontenttype>\n";
    Out += "</D:prop>\n<D:status>HTTP/1.1 200 OK</D:status>\n</D:propstat>\n</D:response>\n";
}

} // namespace

std::string ApacheBody(std::size_t Entries) {
    std::string out;
    // The extra one is the collection. A low estimate would cost a reallocation, not correctness.
    out.reserve(200 + (Entries + 1) * 820);
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<D:multistatus xmlns:D=\"DAV:\" xmlns:ns0=\"DAV:\">\n";
    Entry(out, 0, true);
    for (std::size_t i = 1; i <= Entries; ++i)
        Entry(out, i, false);
    out += "</D:multistatus>\n";
    return out;
}

} // namespace zyn::benchxml
