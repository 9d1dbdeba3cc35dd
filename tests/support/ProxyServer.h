#pragma once
// A real HTTP proxy for the interoperability tests: tinyproxy from Debian,
// started in the foreground with a generated configuration in a temporary
// folder, listening on 127.0.0.1 at a free port, allowing only loopback
// clients, forwarding plain requests and CONNECT tunnels to any port. With
// a user name it asks for Basic proxy credentials. The destructor stops it
// (SIGTERM, then SIGKILL) and removes the folder.
#include <string>
#include <sys/types.h>

namespace zyn::test {

class TProxyServer {
public:
    // Raises std::runtime_error with the end of the proxy's log when it
    // does not start.
    explicit TProxyServer(const std::string& User = "", const std::string& Password = "");
    ~TProxyServer();
    TProxyServer(const TProxyServer&) = delete;
    TProxyServer& operator=(const TProxyServer&) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:port", without the credentials.
    std::string Url() const;
    // What the proxy logged: the requests it forwarded and the tunnels it made.
    std::string Log() const;

    static bool Available();

private:
    void Stop();

    std::string FDir;
    int FPort = 0;
    pid_t FPid = -1;
};

} // namespace zyn::test
