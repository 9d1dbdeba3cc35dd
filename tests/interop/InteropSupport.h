#pragma once
// Helpers of the interoperability tests: a client pointed at a launcher
// server, raw exchanges, finding listed resources by name, local files, and
// the client-side ports of the connections to a server (to tell whether
// exchanges shared one connection).
#include "tests/support/DavServer.h"
#include "webdav/ZynResManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zyn::test {

// Skips the test when the server's program is not installed.
#define ZYN_REQUIRE_SERVER(kind)                                                                   \
    do {                                                                                           \
        if (!::zyn::test::DavServer::Available(kind))                                              \
            GTEST_SKIP() << ::zyn::test::DavServer::Name(kind)                                     \
                         << " is not installed (scripts/setup.sh installs it)";                    \
    } while (0)

// The same for a server over TLS.
#define ZYN_REQUIRE_TLS_SERVER(kind)                                                               \
    do {                                                                                           \
        if (!::zyn::test::DavServer::TlsAvailable(kind))                                           \
            GTEST_SKIP() << ::zyn::test::DavServer::Name(kind)                                     \
                         << " cannot serve over TLS here (scripts/setup.sh installs it)";          \
    } while (0)

// A temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};

std::string ReadFile(const std::string& Name);
void WriteFile(const std::string& Name, const std::string& Bytes);
// Bytes that are not text: every value 0..255, CR and LF included.
std::string BinaryBytes(std::size_t Count, unsigned Seed = 1);

// The client's 97-byte allprop PROPFIND body.
extern const char* const AllPropBody;
// The client's 189-byte lock body: owner "My Lock", write, exclusive.
extern const char* const LockBody;

// Points Dav at Server (host, port, base path Path; over TLS, trusting the
// test CA, when the server speaks it) and connects, as the window does
// before a listing.
void Point(TZynWebDav& Dav, const DavServer& Server, const std::string& Path = "/dav/",
           int Port = 0);

// One exchange of Method on URI with the extra header lines and body given;
// the answer lands in the client's fields and buffers.
void Exchange(TZynWebDav& Dav, TDAVMethod Method, const std::string& URI,
              const std::vector<std::string>& Headers = {}, const std::string& Body = "");
// A PROPFIND of depth 0 without a body: the cheapest exchange that every
// server answers with 207.
void Probe(TZynWebDav& Dav, const std::string& URI = "/dav/");

// The listed resource named Name, selected; nullptr (and nothing selected
// changed) when the listing holds none.
TResourcePtr SelectByName(TZynWebDav& Dav, const std::string& Name);
// The names of the listed resources, for failure messages.
std::string ListedNames(const TZynWebDav& Dav);
// The response header whose name is Name (case-insensitive), trimmed; "" if none.
std::string ResponseHeader(const TZynWebDav& Dav, const std::string& Name);

// The local port of the client's connection (none when it holds none), so
// that a test can tell whether two exchanges shared one connection.
std::set<int> ClientPortsTo(TZynWebDav& Dav);

// Waits, up to Limit seconds, until the server has closed the client's idle
// connection; false when it had not by then.
bool WaitForServerClose(TZynWebDav& Dav, int LimitSeconds);

} // namespace zyn::test
