#pragma once
// Shared pieces of the listing and operation tests: a client pointed at a
// scripted server, the exact head the client sends, and 207 bodies.
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestKit.h"
#include "webdav/ZynResManager.h"

#include <string>
#include <vector>

namespace zyn::test {

// The head the client sends for Method on URI to the server at Port, with
// the extra lines (each ending in CR LF) between the Host line and the
// Content-Length line.
inline std::string Head(int Port, const std::string& Method, const std::string& URI,
                        const std::string& Extra, std::size_t Length) {
    return Method + " " + URI + " HTTP/1.1\r\n" + FixedLines + LoopbackHostLine(Port) + Extra +
           "Content-Length: " + std::to_string(Length) + "\r\n\r\n";
}

inline const std::string XmlType = "Content-Type: text/xml; charset=\"utf-8\"\r\n";

inline std::string Http(const std::string& Status, const std::string& Body) {
    return "HTTP/1.1 " + Status + "\r\nContent-Length: " + std::to_string(Body.size()) +
           "\r\n\r\n" + Body;
}

// A response element with a D: prefix.
inline std::string Response(const std::string& HRef, const std::string& Props,
                            const std::string& Status = "HTTP/1.1 200 OK") {
    return "<D:response><D:href>" + HRef + "</D:href><D:propstat><D:prop>" + Props +
           "</D:prop><D:status>" + Status + "</D:status></D:propstat></D:response>\n";
}

inline const std::string CollectionProps = "<D:resourcetype><D:collection/></D:resourcetype>";

inline std::string FileProps(const std::string& Length) {
    return "<D:getcontentlength>" + Length + "</D:getcontentlength><D:resourcetype/>";
}

inline std::string MultiStatus(const std::string& Responses) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n" +
           Responses + "</D:multistatus>\n";
}

// The listing of /dav/ that the operation tests start from: the collection,
// a sub-collection and one file.
inline std::string SmallListing() {
    return Http("207 Multi-Status", MultiStatus(Response("/dav/", CollectionProps) +
                                                Response("/dav/sub/", CollectionProps) +
                                                Response("/dav/a%20b.txt", FileProps("5"))));
}

struct TWireClient {
    explicit TWireClient(TScriptedServer& Server) {
        Dav.SetHost("127.0.0.1");
        Dav.SetPort(Server.Port());
        Dav.SetPath("/dav/");
    }
    // Selects the listed resource named Name; false when none is listed so.
    bool Select(const std::string& Name) {
        for (int i = 0; i < Dav.Count(); ++i)
            if (Dav.GetResource(i)->FName == Name) {
                Dav.SetItemIndex(i);
                return true;
            }
        return false;
    }
    TZynWebDav Dav;
};

} // namespace zyn::test
