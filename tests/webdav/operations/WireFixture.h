#pragma once
// Shared pieces of the listing and operation tests: a client pointed at a
// scripted server, the exact head the client sends, and the listing they
// start from.
#include "tests/support/CannedAnswers.h"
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
