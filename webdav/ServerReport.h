#pragma once
// A report on what a WebDAV server offers, from requests that change
// nothing on it: which WebDAV classes and methods it speaks, how it asks for
// a login, how its connection is secured, what a listing of the path holds,
// whether it redirects the path without its "/", how it locks and what
// space it reports. Each finding names the exchange it comes from in the
// client's exchange log.
#include "platform/Export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zyn {

class TZynWebDav;

struct TReportFinding {
    std::string Topic;   // "DAV compliance classes", "Authentication" ...
    std::string Finding; // in plain words
    // The Serial of the exchange it comes from in the client's log; 0 when
    // no log is attached or the finding needs no exchange.
    std::uint64_t Exchange = 0;
};

// The topics, in the order the report gives them.
namespace ReportTopic {
inline constexpr const char* Server = "Server";
inline constexpr const char* Classes = "DAV compliance classes";
inline constexpr const char* Methods = "Methods allowed";
inline constexpr const char* Authentication = "Authentication";
inline constexpr const char* Connection = "Connection security";
inline constexpr const char* AllProp = "Properties (allprop)";
inline constexpr const char* NamedProps = "Properties asked by name";
inline constexpr const char* Redirect = "Path without \"/\"";
inline constexpr const char* Locking = "Lock support";
inline constexpr const char* LockTimeout = "Lock timeout granted";
inline constexpr const char* Quota = "Quota (RFC 4331)";
} // namespace ReportTopic

struct TServerReportOptions {
    // Lock Path and unlock it at once, to learn the timeout the server
    // grants; off, nothing is locked and that finding says so.
    bool TryLock = false;
};

// Runs the report's requests on Dav's connection settings against Path (a
// collection, "/dav/"): OPTIONS on "/" and on Path, PROPFIND of depth 0 with
// allprop and with named properties, PROPFIND of Path without its final
// "/", and with TryLock a LOCK and its UNLOCK. Nothing else is sent. A
// request that fails (the connection, not the answer) gives a finding with
// the error and the report goes on; the buffers hold the last exchange.
ZYN_API std::vector<TReportFinding> ServerReport(TZynWebDav& Dav, const std::string& Path,
                                                 const TServerReportOptions& Options = {});

} // namespace zyn
