#pragma once
// The helpers every test area shares: whole files, temporary folders, the
// message of the error a step raises, loopback ports and listeners, and the
// fixed header lines of every request the client sends.
#include "platform/Errors.h"

#include <string>

namespace zyn::test {

// The whole content of a file; throws std::runtime_error when it cannot be
// read, so a missing file fails the test instead of comparing as "".
std::string ReadFile(const std::string& Name);
// Creates or replaces a file with these bytes; throws when it cannot.
void WriteFile(const std::string& Name, const std::string& Bytes);

// The bytes of a file saved under tests/fixtures (Relative: "apache/listing.xml");
// throws when it cannot be read.
std::string SavedAnswer(const std::string& Relative);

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

// The message of the error of class E (any of the client's errors unless
// named) that Step raises, or "" when it raises none. Errors of other
// classes pass through and fail the test.
template <typename E = EZynError, typename F> std::string ErrorOf(F&& Step) {
    try {
        Step();
    } catch (const E& e) {
        return e.what();
    }
    return "";
}

// A port of 127.0.0.1 that nothing listens on (taken and given back at once).
int ClosedPort();

// A socket listening on a free port of 127.0.0.1, close-on-exec, optionally
// non-blocking; throws std::runtime_error when it cannot be made. The caller
// closes Fd.
struct TLoopbackListener {
    int Fd = -1;
    int Port = 0;
};
TLoopbackListener ListenOnLoopback(int Backlog, bool NonBlocking = false);

// The header lines the client sends first in every request, each with its
// CR LF; the Host line follows them.
inline const std::string FixedLines =
    "Cache-Control: no-cache\r\n"
    "Pragma: no-cache\r\n"
    "Accept: */*\r\n"
    "Accept-Encoding: deflate\r\n"
    "User-Agent: ZynWebDAV/1.0 (compatible; MSIE 6.0; Mozilla 1.0 )\r\n";
// The Host line, with its CR LF, for a server on 127.0.0.1 at Port (a
// loopback test server is never on port 80, so the port is always there).
inline std::string LoopbackHostLine(int Port) {
    return "Host: 127.0.0.1:" + std::to_string(Port) + "\r\n";
}

} // namespace zyn::test
