#include "tests/support/DavServer.h"

#include "platform/TcpClient.h"
#include "tests/support/TestCertificates.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zyn::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The limit holds for one process: rclone's two servers are awaited one after the other, with 20
// seconds for each.
constexpr auto kReadyTimeout = std::chrono::seconds(20);
// The time a server has between SIGTERM and SIGKILL in Stop.
constexpr auto kStopGrace = std::chrono::seconds(3);
// Counts the first start too, and matters only when the port is picked here and not fixed by the
// options.
constexpr int kStartAttempts = 4;

const char* const kApacheBinary = "/usr/sbin/apache2";
const char* const kApacheModules = "/usr/lib/apache2/modules";
const char* const kLighttpdBinary = "/usr/sbin/lighttpd";
const char* const kLighttpdWebdav = "/usr/lib/lighttpd/mod_webdav.so";
const char* const kLighttpdDeflate = "/usr/lib/lighttpd/mod_deflate.so";
const char* const kNginxBinary = "/usr/sbin/nginx";
const char* const kNginxDavExt = "/usr/lib/nginx/modules/ngx_http_dav_ext_module.so";
const char* const kHtpasswd = "/usr/bin/htpasswd";

std::string NodeDavDir() {
    return std::string(ZYN_SOURCE_DIR) + "/tests/support/nodedav";
}

// The full path of Program found on PATH, or "" when it is not there.
std::string FindOnPath(const std::string& Program) {
    const char* Path = std::getenv("PATH");
    // An unset PATH falls back to the usual folders. A PATH that is set but empty is searched as
    // it is and finds nothing.
    std::stringstream Dirs(Path ? Path : "/usr/local/bin:/usr/bin:/bin");
    std::string Dir;
    while (std::getline(Dirs, Dir, ':')) {
        // In a shell an empty entry means the current directory; skipping it keeps the result
        // independent of where the tests are run.
        if (Dir.empty())
            continue;
        std::string Candidate = Dir + "/" + Program;
        if (::access(Candidate.c_str(), X_OK) == 0)
            return Candidate;
    }
    return "";
}

bool Executable(const char* File) {
    return ::access(File, X_OK) == 0;
}

void WriteFile(const std::string& Name, const std::string& Text, fs::perms Mode = fs::perms(0644)) {
    std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
    Out << Text;
    Out.close();
    // The stream is closed before the test, so an error that shows only when the last buffer is
    // flushed, such as a full disk, is caught as well as a failed open or write.
    if (!Out)
        throw std::runtime_error("cannot write " + Name);
    fs::permissions(Name, Mode);
}

// Runs a helper program to its end, with Input on its standard input;
// raises when it fails. No shell is involved, so no argument is parsed.
void RunTool(const std::vector<std::string>& Argv, const std::string& Input = "") {
    int Pipe[2];
    // With O_CLOEXEC the child loses both pipe ends when the program starts and keeps only the
    // copy on descriptor 0. If it inherited the writing end, it would wait for an end of input
    // that cannot come.
    if (::pipe2(Pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[0], 0);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    // Descriptor 1 has to be opened first, because 2 becomes a copy of it; both then go to
    // /dev/null.
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    std::vector<char*> Args;
    for (const auto& A : Argv)
        Args.push_back(const_cast<char*>(A.c_str()));
    Args.push_back(nullptr);
    pid_t Pid = -1;
    // posix_spawn does not search PATH, so Argv[0] has to be a path. It returns the error number
    // as its result, which is why Rc and not errno goes into the message.
    int Rc = posix_spawn(&Pid, Args[0], &Actions, nullptr, Args.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Pipe[0]);
    if (Rc != 0) {
        ::close(Pipe[1]);
        throw std::runtime_error("cannot run " + Argv[0] + ": " + std::strerror(Rc));
    }
    std::size_t Done = 0;
    // A write may take only part of the input, so Done moves on by what was taken. Closing the
    // pipe afterwards is what tells the tool that its input is complete.
    while (Done < Input.size()) {
        ssize_t N = ::write(Pipe[1], Input.data() + Done, Input.size() - Done);
        if (N <= 0)
            break;
        Done += static_cast<std::size_t>(N);
    }
    ::close(Pipe[1]);
    int Status = 0;
    while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal counts as failed, just like one with an exit code other than 0.
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        throw std::runtime_error(Argv[0] + " failed");
}

// A port that nobody uses now, bound by the system's choice and let go.
int UnusedPort() {
    int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd < 0)
        throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below then reads the chosen number back into
    // Addr.
    Addr.sin_port = 0;
    socklen_t Len = sizeof(Addr);
    if (::bind(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) != 0 ||
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0) {
        ::close(Fd);
        throw std::runtime_error("no free port: " + std::string(std::strerror(errno)));
    }
    ::close(Fd);
    return ntohs(Addr.sin_port);
}

// Launchers running at once (tests in parallel) each hold a lock file for
// the ports of their servers, so two of them never start servers on one
// port, where the readiness check of one could be answered by the other's
// server. The lock goes with the descriptor, also when a process dies.
int ReservePort(int Port) {
    // The folder name is the same for all launchers that share a temporary directory, since a lock
    // works only when everyone opens the same file.
    const std::string Dir = fs::temp_directory_path().string() + "/zyn-dav-ports";
    std::error_code Ec;
    fs::create_directories(Dir, Ec);
    // Opened to all users so that launchers under other accounts can add their lock files. Errors
    // are ignored here because the folder may belong to somebody else; if it cannot be used, the
    // open below fails and the result is -1.
    fs::permissions(Dir, fs::perms::all, Ec);
    const std::string Name = Dir + "/" + std::to_string(Port) + ".lock";
    int Fd = ::open(Name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (Fd < 0)
        return -1;
    // LOCK_NB makes a held lock an immediate refusal, so the caller can try another port. The lock
    // belongs to this one open of the file, so two servers within one process exclude each other
    // as well.
    if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(Fd);
        return -1;
    }
    // The caller owns the descriptor and holds the port until it closes it. The lock file itself
    // stays on disk: deleting it would let one launcher lock the old file while another locks a
    // new one of the same name.
    return Fd;
}

// A free port reserved for this launcher: the descriptor of its lock in Lock.
int FreePort(int& Lock) {
    // The limit turns a lock folder that cannot be used, where each reservation fails, into an
    // error instead of an endless loop.
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        int Port = UnusedPort();
        Lock = ReservePort(Port);
        if (Lock >= 0)
            return Port;
    }
    throw std::runtime_error("no free port could be reserved");
}

// Whether nobody listens on Port of 127.0.0.1 (nor of every address), so a
// server started there cannot be mistaken for another one already running.
bool PortFree(int Port) {
    int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd < 0)
        return false;
    // SO_REUSEADDR lets the bind succeed when merely finished connections of an earlier server
    // linger on the port, while a socket that still listens there makes it fail.
    int On = 1;
    ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &On, sizeof(On));
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Addr.sin_port = htons(static_cast<std::uint16_t>(Port));
    bool Free = ::bind(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) == 0;
    ::close(Fd);
    return Free;
}

// Standard Base64 with padding, for the Basic credentials of the probes. Three bytes form a 24-bit
// number that is cut into four 6-bit digits: "a:b" is 0x613A62, which gives 24, 19, 41, 34 and so
// "YTpi". The casts to unsigned char keep bytes from 0x80 up from turning negative and spoiling
// the neighbouring bits.
std::string Base64(const std::string& In) {
    static const char* Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Out;
    std::size_t I = 0;
    for (; I + 2 < In.size(); I += 3) {
        unsigned V =
            (unsigned char)In[I] << 16 | (unsigned char)In[I + 1] << 8 | (unsigned char)In[I + 2];
        Out += Digits[V >> 18 & 63];
        Out += Digits[V >> 12 & 63];
        Out += Digits[V >> 6 & 63];
        Out += Digits[V & 63];
    }
    // A rest of one byte gives two digits and "==", so "a" becomes "YQ=="; a rest of two gives
    // three digits and "=", so "a:" becomes "YTo=". With no rest, as for empty input, neither
    // branch runs.
    if (I + 1 == In.size()) {
        unsigned V = (unsigned char)In[I] << 16;
        Out += Digits[V >> 18 & 63];
        Out += Digits[V >> 12 & 63];
        Out += "==";
    } else if (I + 2 == In.size()) {
        unsigned V = (unsigned char)In[I] << 16 | (unsigned char)In[I + 1] << 8;
        Out += Digits[V >> 18 & 63];
        Out += Digits[V >> 12 & 63];
        Out += Digits[V >> 6 & 63];
        Out += '=';
    }
    return Out;
}

// One PROPFIND Depth 0 on a connection of its own; the status code of the
// answer, or -1 when nothing could be read (not listening yet, closed).
int ProbeStatus(int Port, const std::string& Path, const std::string& Credentials) {
    int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd < 0)
        return -1;
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Addr.sin_port = htons(static_cast<std::uint16_t>(Port));
    if (::connect(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) != 0) {
        ::close(Fd);
        return -1;
    }
    std::string Request = "PROPFIND " + Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nDepth: 0\r\n";
    if (!Credentials.empty())
        Request += "Authorization: Basic " + Base64(Credentials) + "\r\n";
    Request += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    if (::send(Fd, Request.data(), Request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(Request.size())) {
        ::close(Fd);
        return -1;
    }
    std::string Head;
    char Buf[512];
    auto Deadline = Clock::now() + std::chrono::seconds(2);
    // The status line is enough, so reading stops at the first line end. Polling in slices of 200
    // ms brings a silent server back to the deadline test, which gives up after about 2 seconds.
    while (Head.find('\n') == std::string::npos && Clock::now() < Deadline) {
        pollfd P{Fd, POLLIN, 0};
        if (::poll(&P, 1, 200) <= 0)
            continue;
        ssize_t N = ::recv(Fd, Buf, sizeof(Buf), 0);
        if (N <= 0)
            break;
        Head.append(Buf, static_cast<std::size_t>(N));
    }
    ::close(Fd);
    // "HTTP/1.1 207 Multi-Status"
    if (Head.size() < 12 || Head.compare(0, 5, "HTTP/") != 0)
        return -1;
    // In "HTTP/1.1 207" the code takes the characters 9 to 11, hence the minimum of 12 above. Text
    // that is not a number there gives 0, which WaitReady treats like any other status that is not
    // 207.
    return std::atoi(Head.substr(9, 3).c_str());
}

// The same over TLS, accepting exactly the certificate the server was given.
int ProbeStatusTls(int Port, const std::string& Path, const std::string& Credentials,
                   const std::string& Fingerprint) {
    // A refused connection or a failed handshake is normal while the server is still starting, so
    // exceptions become -1 and WaitReady tries again.
    try {
        TTcpClient Client;
        Client.Host = "127.0.0.1";
        Client.Port = Port;
        Client.ConnectTimeoutMs = 2000;
        Client.ReadTimeoutMs = 2000;
        Client.Secure = true;
        Client.TrustedFingerprints = {Fingerprint};
        Client.Connect();
        std::string Request = "PROPFIND " + Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nDepth: 0\r\n";
        if (!Credentials.empty())
            Request += "Authorization: Basic " + Base64(Credentials) + "\r\n";
        Request += "Content-Length: 0\r\nConnection: close\r\n\r\n";
        Client.Write(Request);
        const std::string Head = Client.ReadLn();
        if (Head.size() < 12 || Head.compare(0, 5, "HTTP/") != 0)
            return -1;
        return std::atoi(Head.substr(9, 3).c_str());
    } catch (const std::exception&) {
        return -1;
    }
}

// A server that ended before it answered: most often because another
// process took the port first.
struct EarlyExit : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// Text as a JSON string literal.
std::string JsonString(const std::string& Text) {
    std::string Out = "\"";
    for (char C : Text) {
        if (C == '"' || C == '\\') {
            Out += '\\';
            Out += C;
        } else if (static_cast<unsigned char>(C) < 0x20) {
            char Esc[8];
            std::snprintf(Esc, sizeof(Esc), "\\u%04x", C);
            Out += Esc;
        } else {
            Out += C;
        }
    }
    return Out + "\"";
}

} // namespace

// These names are also what KindFromName compares with and a part of the temporary folder's name,
// so they have to stay in lower case and free of slashes.
const char* DavServer::Name(ServerKind Kind) {
    switch (Kind) {
    case ServerKind::Apache:
        return "apache";
    case ServerKind::Lighttpd:
        return "lighttpd";
    case ServerKind::Nginx:
        return "nginx";
    case ServerKind::Rclone:
        return "rclone";
    case ServerKind::NodeDav:
        return "nodedav";
    }
    return "?";
}

// Letter case is ignored for A to Z only, whatever the locale, so "NGINX" finds nginx. Kind is
// left untouched when the result is false.
bool DavServer::KindFromName(const std::string& Name, ServerKind& Kind) {
    std::string Lower;
    for (char C : Name)
        Lower += static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
    for (ServerKind K : AllServerKinds) {
        if (Lower == DavServer::Name(K)) {
            Kind = K;
            return true;
        }
    }
    return false;
}

bool DavServer::Available(ServerKind Kind) {
    // Needed for all kinds, because WriteCredentials runs htpasswd for each server, even for one
    // that does not read the resulting file.
    if (!Executable(kHtpasswd))
        return false;
    switch (Kind) {
    case ServerKind::Apache:
        return Executable(kApacheBinary) &&
               fs::exists(std::string(kApacheModules) + "/mod_dav_fs.so");
    case ServerKind::Lighttpd:
        return Executable(kLighttpdBinary) && fs::exists(kLighttpdWebdav);
    case ServerKind::Nginx:
        return Executable(kNginxBinary) && fs::exists(kNginxDavExt);
    case ServerKind::Rclone:
        return !FindOnPath("rclone").empty();
    case ServerKind::NodeDav:
        return !FindOnPath("node").empty() &&
               fs::exists(NodeDavDir() + "/node_modules/webdav-server/package.json");
    }
    return false;
}

// Apache needs the two extra modules that WriteConfig loads for TLS. Lighttpd and NodeDav get
// false because their configurations here contain no TLS settings.
bool DavServer::TlsAvailable(ServerKind Kind) {
    switch (Kind) {
    case ServerKind::Apache:
        return Available(Kind) && fs::exists(std::string(kApacheModules) + "/mod_ssl.so") &&
               fs::exists(std::string(kApacheModules) + "/mod_socache_shmcb.so");
    case ServerKind::Nginx:
    case ServerKind::Rclone:
        return Available(Kind);
    default:
        return false;
    }
}

bool DavServer::DeflateAvailable() {
    return fs::exists(kLighttpdDeflate);
}

// The options are checked before anything is created, so a refusal leaves nothing to clean up.
// After that the constructor has to clean up for itself when it fails, since C++ does not run the
// destructor of an object whose constructor raised.
DavServer::DavServer(DavServerOptions Options) : FOptions(std::move(Options)) {
    if (!Available(FOptions.Kind))
        throw std::runtime_error(std::string(Name(FOptions.Kind)) + " is not installed");
    if (FOptions.Deflate && (FOptions.Kind != ServerKind::Lighttpd || !DeflateAvailable()))
        throw std::runtime_error("compression is offered only by lighttpd with mod_deflate "
                                 "(lighttpd-mod-deflate)");
    if (FOptions.Tls) {
        if (!TlsAvailable(FOptions.Kind))
            throw std::runtime_error(std::string(Name(FOptions.Kind)) +
                                     " cannot serve over TLS here");
        // Certificate and key are chosen as a pair: with CertFile empty both come from the test
        // certificates, and a caller who names a CertFile has to name its KeyFile too.
        if (FOptions.CertFile.empty()) {
            FOptions.CertFile = TestCertificates().Valid.CertFile;
            FOptions.KeyFile = TestCertificates().Valid.KeyFile;
        }
        FFingerprint = CertificateFingerprint(FOptions.CertFile);
    }
    CreateFolders();
    try {
        WriteCredentials();
        // The "/." makes cp copy what the folder holds, hidden files included, and not the folder
        // itself. The copy comes before WriteConfig, which under root hands the files to Apache's
        // account.
        if (!FOptions.SeedDir.empty())
            RunTool({"/bin/cp", "-a", "--", FOptions.SeedDir + "/.", FDataDir});
        // A fixed port is tried once; a free one is picked anew when another
        // process took it between the pick and the server's bind.
        for (int Attempt = 1;; ++Attempt) {
            // Drops the locks of a failed attempt before new ports are picked, so no descriptor is
            // overwritten while it is open.
            ReleasePorts();
            FPort = FOptions.Port != 0 ? FOptions.Port : FreePort(FPortLocks[0]);
            if (FOptions.Port != 0 && !PortFree(FPort))
                throw std::runtime_error("port " + std::to_string(FPort) +
                                         " of 127.0.0.1 is already in use");
            // An rclone process is started with one base URL and one setting for authentication,
            // so /auth needs a second process with its own port. The other kinds serve both paths
            // on one port.
            FAuthPort = FOptions.Kind == ServerKind::Rclone ? FreePort(FPortLocks[1]) : FPort;
            try {
                WriteConfig();
                StartProcesses();
                break;
            } catch (const EarlyExit&) {
                // Of rclone's two processes the first may still be running when the second has
                // exited, so both are stopped before the next attempt. Other errors, such as a
                // readiness timeout, are not tried again and go to the outer handler.
                StopProcesses();
                if (FOptions.Port != 0 || Attempt == kStartAttempts)
                    throw;
            }
        }
    } catch (...) {
        StopProcesses();
        ReleasePorts();
        std::error_code Ec;
        // With the error code a failed removal does not raise, so the caller sees the exception
        // that stopped the start.
        fs::remove_all(FRoot, Ec);
        throw;
    }
}

DavServer::~DavServer() {
    StopProcesses();
    ReleasePorts();
    // Setting this variable, to whatever value, keeps the folder with its logs and configuration
    // for inspection. It has no effect on a failed start: the constructor removes the folder then,
    // and the log's end is in the exception text.
    if (std::getenv("ZYN_KEEP_SERVER_DIR") == nullptr) {
        std::error_code Ec;
        fs::remove_all(FRoot, Ec);
    }
}

void DavServer::CreateFolders() {
    std::string Base =
        fs::temp_directory_path().string() + "/zyn-" + Name(FOptions.Kind) + "-XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable buffer that ends in a zero.
    std::vector<char> Template(Base.begin(), Base.end());
    Template.push_back('\0');
    if (::mkdtemp(Template.data()) == nullptr)
        throw std::runtime_error("cannot create a folder for the server: " +
                                 std::string(std::strerror(errno)));
    FRoot = Template.data();
    // The server's own account (www-data for Apache) must reach the folders.
    fs::permissions(FRoot, fs::perms(0755));
    FDataDir = FRoot + "/data";
    // The state lies beside the data folder and not in it, so logs, locks and password files do
    // not appear in the listings the tests read.
    FStateDir = FRoot + "/state";
    fs::create_directories(FDataDir);
    fs::create_directories(FStateDir + "/run");
    fs::create_directories(FStateDir + "/lock");
    fs::create_directories(FStateDir + "/cache");
    FPasswordFile = FStateDir + "/htpasswd";
    FDigestFile = FStateDir + "/htdigest";
}

void DavServer::WriteCredentials() {
    // MD5 (apr1) hashes: read by Apache, lighttpd, nginx and rclone alike.
    // The password goes through a pipe, not the command line.
    RunTool({kHtpasswd, "-i", "-c", "-m", FPasswordFile, FOptions.User}, FOptions.Password + "\n");
    // Digest's stored secret, H(user:realm:password): MD5 for Apache's
    // mod_auth_digest, SHA-256 for lighttpd (which then offers SHA-256).
    const std::string secret = FOptions.User + ":" + DigestRealm + ":" + FOptions.Password;
    const bool sha256 = FOptions.Kind == ServerKind::Lighttpd;
    // Large enough for either digest; size then tells how many bytes are used, 16 for MD5 or 32
    // for SHA-256.
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(secret.data(), secret.size(), hash, &size, sha256 ? EVP_sha256() : EVP_md5(),
               nullptr);
    std::ofstream out(FDigestFile);
    // The line has the form user:realm:hash. The realm is part of the hash, so the configuration
    // has to announce the same DigestRealm, or a correct password would be refused.
    out << FOptions.User << ":" << DigestRealm << ":";
    for (unsigned int i = 0; i < size; ++i) {
        char hex[3];
        // Two digits per byte keep leading zeros: 0x0a is written as "0a".
        std::snprintf(hex, sizeof hex, "%02x", hash[i]);
        out << hex;
    }
    out << "\n";
}

// Collects the configuration in C and writes it in one place at the end. It runs again for each
// attempt, because the port may have changed. /dav is open and /auth asks for Basic credentials,
// both showing the same data folder; Apache and lighttpd add /digest. NodeDav's paths are not set
// here.
void DavServer::WriteConfig() {
    const std::string Port = std::to_string(FPort);
    // For Apache, lighttpd and nginx a value of 0 or less leaves the server's own default in
    // place; NodeDav is given the number as it is.
    const int Idle = FOptions.KeepAliveTimeout;
    std::ostringstream C;
    switch (FOptions.Kind) {
    case ServerKind::Apache: {
        FConfigFile = FStateDir + "/httpd.conf";
        C << "ServerRoot \"" << FStateDir << "\"\n"
          << "ServerName 127.0.0.1\n"
          << "Listen 127.0.0.1:" << Port << "\n"
          << (FOptions.Ipv6 ? "Listen [::1]:" + Port + "\n" : "") << "PidFile \"" << FStateDir
          << "/run/httpd.pid\"\n"
          << "DefaultRuntimeDir \"" << FStateDir << "/run\"\n"
          << "Mutex file:" << FStateDir << "/run default\n"
          << "ErrorLog \"" << FStateDir << "/error.log\"\n"
          << "LogLevel warn\n";
        // One name yields both the module's identifier and its file: "dav_fs" gives dav_fs_module
        // and mod_dav_fs.so.
        for (const char* Module :
             {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic", "authz_user",
              "auth_digest", "alias", "dav", "dav_fs", "mime", "dir"})
            C << "LoadModule " << Module << "_module " << kApacheModules << "/mod_" << Module
              << ".so\n";
        // SSLEngine stands outside any virtual host, so it holds for the whole server, the IPv6
        // address included.
        if (FOptions.Tls)
            C << "LoadModule socache_shmcb_module " << kApacheModules << "/mod_socache_shmcb.so\n"
              << "LoadModule ssl_module " << kApacheModules << "/mod_ssl.so\n"
              << "SSLEngine on\n"
              << "SSLCertificateFile \"" << FOptions.CertFile << "\"\n"
              << "SSLCertificateKeyFile \"" << FOptions.KeyFile << "\"\n"
              << "SSLSessionCache \"shmcb:" << FStateDir << "/run/scache(512000)\"\n";
        // Apache started as root needs another account for its workers; AdoptDataDir gives that
        // account the folders.
        if (RunningAsRoot())
            C << "User www-data\nGroup www-data\n";
        // The numbers belong together: 2 processes with 16 threads each make the 32 workers.
        C << "StartServers 1\nServerLimit 2\nThreadsPerChild 16\nMaxRequestWorkers 32\n"
          << "KeepAlive On\nMaxKeepAliveRequests " << FOptions.MaxKeepAliveRequests << "\n";
        if (Idle > 0)
            C << "KeepAliveTimeout " << Idle << "\n";
        // Uploads of any size: Apache refuses request bodies over 1 GiB by default.
        C << "LimitRequestBody 0\n";
        // Access to the file system is denied as a whole and then opened for the data folder. The
        // three aliases lead to that one folder, so a file put under /dav is also found under
        // /auth; the Location blocks add the authentication by URL.
        C << "TypesConfig /etc/mime.types\n"
          << "DAVLockDB \"" << FStateDir << "/lock/DAVLock\"\n"
          << "<Directory />\n  AllowOverride None\n  Require all denied\n</Directory>\n"
          << "Alias /dav \"" << FDataDir << "\"\n"
          << "Alias /auth \"" << FDataDir << "\"\n"
          << "Alias /digest \"" << FDataDir << "\"\n"
          << "<Directory \"" << FDataDir << "\">\n  Dav On\n  Options None\n"
          << "  AllowOverride None\n  Require all granted\n</Directory>\n"
          << "<Location /auth>\n  AuthType Basic\n  AuthName \"DAV auth\"\n"
          << "  AuthUserFile \"" << FPasswordFile << "\"\n  Require valid-user\n</Location>\n"
          << "<Location /digest>\n  AuthType Digest\n  AuthName \"" << DigestRealm << "\"\n"
          << "  AuthDigestProvider file\n  AuthUserFile \"" << FDigestFile << "\"\n"
          << "  Require valid-user\n</Location>\n";
        break;
    }
    case ServerKind::Lighttpd: {
        FConfigFile = FStateDir + "/lighttpd.conf";
        C << "server.document-root = \"" << FDataDir << "\"\n"
          << "server.bind = \"127.0.0.1\"\n"
          << "server.port = " << Port << "\n"
          << (FOptions.Ipv6 ? "$SERVER[\"socket\"] == \"[::1]:" + Port + "\" { }\n" : "")
          << "server.errorlog = \"" << FStateDir
          << "/error.log\"\n"
          // mod_alias must map /dav/ to the folder before mod_webdav looks.
          << "server.modules = (\"mod_alias\", \"mod_webdav\", \"mod_auth\", \"mod_authn_file\""
          << (FOptions.Deflate ? ", \"mod_deflate\"" : "") << ")\n";
        if (Idle > 0)
            C << "server.max-keep-alive-idle = " << Idle << "\n";
        // Both sides of an alias end in a slash, so /dav/a.txt maps to a.txt in the data folder.
        // The pattern for the three prefixes matches /dav and /dav/x but not /davx. Basic
        // authentication is the general setting, and the block for /digest replaces its backend
        // and its rule.
        C << "include_shell \"/usr/share/lighttpd/create-mime.conf.pl\"\n"
          << "alias.url = (\"/dav/\" => \"" << FDataDir << "/\", \"/auth/\" => \"" << FDataDir
          << "/\", \"/digest/\" => \"" << FDataDir << "/\")\n"
          << "$HTTP[\"url\"] =~ \"^/(dav|auth|digest)(/|$)\" {\n"
          << "  webdav.activate = \"enable\"\n"
          << "  webdav.is-readonly = \"disable\"\n"
          << "  webdav.sqlite-db-name = \"" << FStateDir << "/lock/webdav.sqlite\"\n"
          << "}\n"
          << "auth.backend = \"htpasswd\"\n"
          << "auth.backend.htpasswd.userfile = \"" << FPasswordFile << "\"\n"
          << "auth.require = (\"/auth/\" => (\"method\" => \"basic\", \"realm\" => \"DAV auth\","
          << " \"require\" => \"valid-user\"))\n"
          << "$HTTP[\"url\"] =~ \"^/digest(/|$)\" {\n"
          << "  auth.backend = \"htdigest\"\n"
          << "  auth.backend.htdigest.userfile = \"" << FDigestFile << "\"\n"
          << "  auth.require = (\"/digest\" => (\"method\" => \"digest\", \"realm\" => \""
          << DigestRealm << "\", \"algorithm\" => \"SHA-256\", \"require\" => \"valid-user\"))\n"
          << "}\n";
        // Answers of other types go out uncompressed even when the client offers an encoding.
        if (FOptions.Deflate)
            C << "deflate.mimetypes = (\"text/\", \"application/xml\")\n"
              << "deflate.allowed-encodings = (\"gzip\", \"deflate\")\n";
        break;
    }
    case ServerKind::Nginx: {
        FConfigFile = FStateDir + "/nginx.conf";
        // Appends straight to C, so it has to be called while the server block is open. The prefix
        // and the alias both end in a slash and are swapped one for the other, and the zone name
        // must match the dav_ext_lock_zone line below.
        auto Location = [&](const char* Prefix, bool Auth) {
            C << "    location " << Prefix << " {\n"
              << "      alias " << FDataDir << "/;\n"
              << "      dav_methods PUT DELETE MKCOL COPY MOVE;\n"
              << "      dav_ext_methods PROPFIND OPTIONS LOCK UNLOCK;\n"
              << "      dav_ext_lock zone=zyn;\n"
              << "      dav_access user:rw group:rw all:r;\n"
              << "      create_full_put_path on;\n";
            if (Auth)
                C << "      auth_basic \"DAV auth\";\n"
                  << "      auth_basic_user_file " << FPasswordFile << ";\n";
            C << "    }\n";
        };
        // With "daemon off" the spawned process stays the master, so the stored process id is the
        // one to watch and stop. load_module has to come before the events block.
        C << "load_module " << kNginxDavExt << ";\n"
          << "daemon off;\nmaster_process on;\nworker_processes 1;\n"
          << "pid " << FStateDir << "/run/nginx.pid;\n"
          << "error_log " << FStateDir << "/error.log warn;\n";
        // Without this line workers of an nginx started by root would switch to an unprivileged
        // account, which could not write to the data folder that root created.
        if (RunningAsRoot())
            C << "user root;\n";
        // The temporary paths point into the state folder because the built-in ones may be closed
        // to an ordinary user. A body size of 0 turns nginx's upload limit off.
        C << "events { worker_connections 256; }\n"
          << "http {\n"
          << "  access_log off;\n"
          << "  include /etc/nginx/mime.types;\n"
          << "  default_type application/octet-stream;\n"
          << "  client_max_body_size 0;\n"
          << "  client_body_temp_path " << FStateDir << "/client_body;\n"
          << "  proxy_temp_path " << FStateDir << "/proxy;\n"
          << "  fastcgi_temp_path " << FStateDir << "/fastcgi;\n"
          << "  uwsgi_temp_path " << FStateDir << "/uwsgi;\n"
          << "  scgi_temp_path " << FStateDir << "/scgi;\n";
        if (Idle > 0)
            C << "  keepalive_timeout " << Idle << "s;\n";
        C << "  dav_ext_lock_zone zone=zyn:1m;\n"
          << "  server {\n"
          << "    listen 127.0.0.1:" << Port << (FOptions.Tls ? " ssl" : "") << ";\n";
        if (FOptions.Tls)
            C << "    ssl_certificate " << FOptions.CertFile << ";\n"
              << "    ssl_certificate_key " << FOptions.KeyFile << ";\n";
        Location("/dav/", false);
        Location("/auth/", true);
        C << "  }\n}\n";
        break;
    }
    case ServerKind::Rclone: {
        // rclone reads its remotes from a config file; an empty one of our
        // own keeps it away from the user's.
        FConfigFile = FStateDir + "/rclone.conf";
        break;
    }
    case ServerKind::NodeDav: {
        // server.js reads its settings from this file, so the password is
        // not on a command line.
        FConfigFile = FStateDir + "/nodedav.json";
        C << "{\"root\": " << JsonString(FDataDir) << ", \"port\": " << Port
          << ", \"user\": " << JsonString(FOptions.User)
          << ", \"password\": " << JsonString(FOptions.Password)
          << ", \"keepAliveTimeout\": " << Idle << "}\n";
        break;
    }
    }
    // Readable by its owner alone, since NodeDav's file holds the password in plain text. For
    // rclone C is still empty here, which gives the empty file it needs.
    WriteFile(FConfigFile, C.str(), fs::perms(0600));
    // Has to follow the write, so that the new configuration file changes owner too.
    if (RunningAsRoot() && FOptions.Kind == ServerKind::Apache)
        AdoptDataDir();
}

// Does nothing unless Apache runs under root, so callers need not test for that themselves.
void DavServer::AdoptDataDir() const {
    if (!RunningAsRoot() || FOptions.Kind != ServerKind::Apache)
        return;
    const passwd* Account = ::getpwnam("www-data");
    if (Account == nullptr)
        throw std::runtime_error("Apache runs as www-data, which this machine lacks");
    // lchown changes a symbolic link itself and not its target, so a link in the data cannot alter
    // the owner of a file outside the folder.
    auto Own = [&](const fs::path& P) {
        if (::lchown(P.c_str(), Account->pw_uid, Account->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + P.string() + " to www-data");
    };
    Own(FRoot);
    for (const auto& Top : {FDataDir, FStateDir}) {
        // The iterator yields what lies below Top but not Top itself.
        Own(Top);
        for (const auto& Entry : fs::recursive_directory_iterator(Top))
            Own(Entry.path());
    }
}

DavServer::TProcess DavServer::Spawn(const std::vector<std::string>& Argv,
                                     const std::string& LogFile) const {
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // The server gets no terminal input. Its output is appended to the log, so the lines from
    // before a Restart are kept, and descriptor 2 is copied after 1 has been opened.
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, LogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    posix_spawnattr_t Attr;
    posix_spawnattr_init(&Attr);
    // A process group of its own: stopping it reaches the server's workers
    // too, and a Ctrl-C in the terminal is left to us to pass on.
    posix_spawnattr_setpgroup(&Attr, 0);
    // Ignored and blocked signals are inherited by a started program. Resetting them makes sure
    // that a server started from a test which ignores SIGTERM or SIGPIPE still reacts to them in
    // the usual way.
    sigset_t Default;
    sigemptyset(&Default);
    sigaddset(&Default, SIGTERM);
    sigaddset(&Default, SIGINT);
    sigaddset(&Default, SIGPIPE);
    sigaddset(&Default, SIGHUP);
    posix_spawnattr_setsigdefault(&Attr, &Default);
    sigset_t NoMask;
    sigemptyset(&NoMask);
    posix_spawnattr_setsigmask(&Attr, &NoMask);
    // The attributes set above take effect only when their flag is given here.
    posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> Args;
    for (const auto& A : Argv)
        Args.push_back(const_cast<char*>(A.c_str()));
    Args.push_back(nullptr);
    TProcess Process;
    Process.LogFile = LogFile;
    // As the leader of a new group the child has a process id that is also the group's id; Stop
    // relies on this when it signals the negative number.
    int Rc = posix_spawn(&Process.Pid, Args[0], &Actions, &Attr, Args.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attr);
    if (Rc != 0)
        throw std::runtime_error("cannot start " + Argv[0] + ": " + std::strerror(Rc));
    return Process;
}

// The servers are started so that they stay in the foreground; one that detached itself would look
// to WaitReady like a server that had exited.
void DavServer::StartProcesses() {
    const std::string Log = FStateDir + "/server.log";
    const std::string Addr = "127.0.0.1:" + std::to_string(FPort);
    switch (FOptions.Kind) {
    case ServerKind::Apache:
        FMain = Spawn({kApacheBinary, "-f", FConfigFile, "-DFOREGROUND"}, Log);
        break;
    case ServerKind::Lighttpd:
        FMain = Spawn({kLighttpdBinary, "-D", "-f", FConfigFile}, Log);
        break;
    case ServerKind::Nginx:
        // "-e" covers the messages nginx writes before it has read the configuration, which would
        // otherwise go to its built-in log path.
        FMain = Spawn({kNginxBinary, "-p", FStateDir + "/", "-c", FConfigFile, "-e",
                       FStateDir + "/error.log"},
                      Log);
        break;
    case ServerKind::Rclone: {
        // Apart from the empty configuration file, rclone takes its settings as arguments. A
        // directory cache time of 0s makes files that a test puts directly into the data folder
        // visible at once.
        auto Args = [&](const std::string& Address, const char* BaseUrl) {
            return std::vector<std::string>{FindOnPath("rclone"),
                                            "serve",
                                            "webdav",
                                            FDataDir,
                                            "--addr",
                                            Address,
                                            "--baseurl",
                                            BaseUrl,
                                            "--config",
                                            FConfigFile,
                                            "--cache-dir",
                                            FStateDir + "/cache",
                                            "--dir-cache-time",
                                            "0s"};
        };
        auto WithTls = [&](std::vector<std::string> A) {
            if (FOptions.Tls)
                A.insert(A.end(), {"--cert", FOptions.CertFile, "--key", FOptions.KeyFile});
            return A;
        };
        FMain = Spawn(WithTls(Args(Addr, "/dav")), Log);
        auto AuthArgs = WithTls(Args("127.0.0.1:" + std::to_string(FAuthPort), "/auth"));
        AuthArgs.push_back("--htpasswd");
        AuthArgs.push_back(FPasswordFile);
        AuthArgs.push_back("--realm");
        AuthArgs.push_back("DAV auth");
        FAuth = Spawn(AuthArgs, FStateDir + "/auth-server.log");
        break;
    }
    case ServerKind::NodeDav:
        FMain = Spawn({FindOnPath("node"), NodeDavDir() + "/server.js", FConfigFile}, Log);
        break;
    }
    WaitReady(FMain, FPort, "/dav/", false);
    // Only rclone fills FAuth; for the others one probe of /dav/ is enough.
    if (FAuth.Pid > 0)
        WaitReady(FAuth, FAuthPort, "/auth/", true);
}

// Returns when the server answers 207. It raises EarlyExit when the process has ended, which the
// constructor may answer with a new attempt, and a plain runtime_error when the time is up.
void DavServer::WaitReady(const TProcess& Process, int Port, const std::string& Path,
                          bool WithCredentials) const {
    const std::string Credentials = WithCredentials ? FOptions.User + ":" + FOptions.Password : "";
    const auto Deadline = Clock::now() + kReadyTimeout;
    int Last = -1;
    for (;;) {
        int Status = 0;
        // The process is checked before each probe, so an exit is reported at once and not after
        // the full timeout.
        if (::waitpid(Process.Pid, &Status, WNOHANG) == Process.Pid) {
            // waitpid has collected the process, so its number may be given to another one. With
            // -1 stored, a later Stop does not signal a stranger.
            const_cast<TProcess&>(Process).Pid = -1;
            throw EarlyExit(std::string(Name(FOptions.Kind)) + " exited during start on " + Host() +
                            ":" + std::to_string(Port) + "\n" + LogTail());
        }
        Last = FOptions.Tls ? ProbeStatusTls(Port, Path, Credentials, FFingerprint)
                            : ProbeStatus(Port, Path, Credentials);
        // 207 shows that WebDAV works on this path and not merely that the port is open. Other
        // results, such as 401, 404 or -1, lead to another try.
        if (Last == 207)
            return;
        // Tested after the probe, so at least one is made; the last probe may carry the wait
        // somewhat past the deadline.
        if (Clock::now() > Deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error(std::string(Name(FOptions.Kind)) + " did not answer PROPFIND " + Path +
                             " with 207 on " + Host() + ":" + std::to_string(Port) + " within " +
                             std::to_string(kReadyTimeout.count()) +
                             " s (last status: " + std::to_string(Last) + ")\n" + LogTail());
}

void DavServer::Stop(TProcess& Process) const {
    // Needed before the kill: signalling group 0 would reach the tests' own process group.
    if (Process.Pid <= 0)
        return;
    const pid_t Group = Process.Pid;
    ::kill(-Group, SIGTERM);
    const auto Deadline = Clock::now() + kStopGrace;
    int Status = 0;
    bool Ended = false;
    while (!Ended && Clock::now() < Deadline) {
        pid_t R = ::waitpid(Process.Pid, &Status, WNOHANG);
        // ECHILD means that the child has already been collected elsewhere, so there is nothing
        // left to wait for.
        Ended = R == Process.Pid || (R < 0 && errno == ECHILD);
        if (!Ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A server that ignores SIGTERM (lighttpd spinning in a request) or
    // workers left behind by their master are ended for good.
    ::kill(-Group, SIGKILL);
    // SIGKILL cannot be ignored, so a blocking wait is acceptable here; it collects the process so
    // that no zombie remains.
    if (!Ended)
        while (::waitpid(Process.Pid, &Status, 0) < 0 && errno == EINTR) {
        }
    Process.Pid = -1;
}

// Closing a descriptor gives up its lock. The entry becomes -1, so a second call closes nothing
// twice. While servers run they are stopped first, or another launcher could reserve a port that
// is still in use.
void DavServer::ReleasePorts() {
    for (int& Lock : FPortLocks) {
        if (Lock >= 0)
            ::close(Lock);
        Lock = -1;
    }
}

// May be called at any stage of the start, since Stop passes over a process that is not running.
void DavServer::StopProcesses() {
    Stop(FAuth);
    Stop(FMain);
}

// Port, lock, configuration and files stay as they are, so addresses used before remain valid.
// There is no second attempt here: an EarlyExit goes to the caller.
void DavServer::Restart() {
    StopProcesses();
    StartProcesses();
}

// Gathers the logs for exception texts. Missing and empty files are left out, and a long one is
// cut to its last 2000 bytes, so a log of 5000 bytes appears as "..." and its final 2000.
std::string DavServer::LogTail() const {
    std::string Text;
    for (const auto& Name :
         {FStateDir + "/server.log", FStateDir + "/error.log", FStateDir + "/auth-server.log"}) {
        std::ifstream In(Name, std::ios::binary);
        if (!In)
            continue;
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
        std::string All((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        if (All.empty())
            continue;
        if (All.size() > 2000)
            All = "..." + All.substr(All.size() - 2000);
        Text += "--- " + Name + "\n" + All;
        if (Text.back() != '\n')
            Text += '\n';
    }
    return Text;
}

} // namespace zyn::test
