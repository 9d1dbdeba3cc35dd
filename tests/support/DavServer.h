#pragma once
// Launcher of real WebDAV servers for the interoperability tests, the demo
// and the benchmarks. Each server runs as a standalone process of its own,
// with a generated configuration in a fresh temporary folder, bound to
// 127.0.0.1 on a free port, serving a temporary folder at /dav/ (with
// locking) and the same folder at /auth/ behind Basic credentials (Apache
// and lighttpd: at /digest/ behind Digest credentials too).
// The destructor stops the server (SIGTERM, then SIGKILL) and removes the
// temporary folders, so a failing test never leaves a server behind.
#include <string>
#include <sys/types.h>
#include <vector>

namespace zyn::test {

enum class ServerKind { Apache, Lighttpd, Nginx, Rclone, NodeDav };

inline constexpr ServerKind AllServerKinds[] = {ServerKind::Apache, ServerKind::Lighttpd,
                                                ServerKind::Nginx, ServerKind::Rclone,
                                                ServerKind::NodeDav};

struct DavServerOptions {
    ServerKind Kind = ServerKind::Apache;
    // Seconds an idle kept-alive connection stays open, where the server
    // lets us set it (Apache KeepAliveTimeout, lighttpd max-keep-alive-idle,
    // nginx keepalive_timeout, node's keepAliveTimeout). 0 keeps the
    // server's own default. rclone has no such setting (it closes after 60 s).
    int KeepAliveTimeout = 1;
    // Apache only: answers on one kept-alive connection before the server
    // closes it (MaxKeepAliveRequests); 0 allows any number.
    int MaxKeepAliveRequests = 100;
    // lighttpd only: mod_deflate compressing XML, text and GET bodies.
    bool Deflate = false;
    // The one account of /auth/.
    std::string User = "alice";
    std::string Password = "secret";
    // A folder whose content is copied into the served folder before start.
    std::string SeedDir;
    // The TCP port; 0 picks a free one.
    int Port = 0;
    // Apache and lighttpd: listen on [::1] too, at the same port.
    bool Ipv6 = false;
    // Serve over TLS (Apache mod_ssl, nginx ssl, rclone --cert/--key) with
    // the certificate and key in these PEM files; empty names take the
    // test CA's valid certificate for localhost and 127.0.0.1.
    bool Tls = false;
    std::string CertFile;
    std::string KeyFile;
};

class DavServer {
public:
    // Starts the server and waits until it answers PROPFIND on /dav/ with
    // 207. Raises std::runtime_error naming the server, the port and the
    // end of its error log when it does not start.
    explicit DavServer(DavServerOptions Options);
    ~DavServer();
    DavServer(const DavServer&) = delete;
    DavServer& operator=(const DavServer&) = delete;

    int Port() const { return FPort; }
    std::string Host() const { return "127.0.0.1"; }
    bool Tls() const { return FOptions.Tls; }
    // The SHA-256 fingerprint of the certificate served over TLS.
    const std::string& Fingerprint() const { return FFingerprint; }
    // The local folder served at /dav/ (and /auth/).
    std::string DataDir() const { return FDataDir; }
    // Where /auth/ is served: the same port for every kind but rclone, whose
    // credentials cover a whole server, so a second rclone process serves
    // the folder at /auth/ behind them.
    int AuthPort() const { return FAuthPort; }
    const DavServerOptions& Options() const { return FOptions; }
    ServerKind Kind() const { return FOptions.Kind; }

    // Stops the server and starts it again on the same port and folder; for
    // a server that stopped answering.
    void Restart();
    // Hands files that a test wrote into the served folder to the account
    // the server runs as (Apache drops root and runs as www-data).
    void AdoptDataDir() const;
    // The realm of /digest/ (Apache: MD5 Digest; lighttpd: SHA-256 Digest).
    static constexpr const char* DigestRealm = "DAV digest";
    // The end of the server's log, for error messages.
    std::string LogTail() const;

    // Whether the server's program (and for node its npm package) is here.
    static bool Available(ServerKind Kind);
    // Whether the server can serve over TLS here (Apache with mod_ssl,
    // nginx, rclone).
    static bool TlsAvailable(ServerKind Kind);
    // Whether lighttpd's mod_deflate is here (package lighttpd-mod-deflate).
    static bool DeflateAvailable();
    static const char* Name(ServerKind Kind);
    // "apache" and so on, the names Name gives, case-insensitive; false
    // for an unknown name.
    static bool KindFromName(const std::string& Name, ServerKind& Kind);

private:
    struct TProcess {
        pid_t Pid = -1;
        std::string LogFile;
    };

    void CreateFolders();
    void WriteCredentials();
    void WriteConfig();
    void StartProcesses();
    void StopProcesses();
    void ReleasePorts();
    TProcess Spawn(const std::vector<std::string>& Argv, const std::string& LogFile) const;
    void WaitReady(const TProcess& Process, int Port, const std::string& Path,
                   bool WithCredentials) const;
    void Stop(TProcess& Process) const;

    DavServerOptions FOptions;
    std::string FRoot;     // the temporary folder holding everything
    std::string FDataDir;  // served at /dav/
    std::string FStateDir; // configuration, logs, pid and lock files
    std::string FConfigFile;
    std::string FPasswordFile;
    std::string FDigestFile; // user:realm:HA1 lines for /digest/
    int FPort = 0;
    int FAuthPort = 0;
    std::string FFingerprint;
    TProcess FMain;
    TProcess FAuth;               // rclone's second process
    int FPortLocks[2] = {-1, -1}; // lock files reserving the free ports picked
};

} // namespace zyn::test
