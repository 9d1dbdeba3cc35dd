/*
 * Runs a real tinyproxy as a child process for the lifetime of one object. The constructor writes
 * a configuration into a fresh folder, spawns the proxy and returns once a loopback connection to
 * its port succeeds; otherwise it tries again on another port or throws with the log. Stop() ends
 * the process group, and FPid says whether there is a child left to signal and reap.
 */
#include "tests/support/ProxyServer.h"

#include "tests/support/TestKit.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zyn::test {
namespace {

const char* const kTinyproxy = "/usr/bin/tinyproxy";
// This limit holds for each attempt, so four attempts that never answer take over 40 seconds.
constexpr auto kReady = std::chrono::seconds(10);

// A completed connect proves that something listens on the port; a refusal or any other error
// reads as "not yet", and the caller polls again.
bool Accepts(int Port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(Port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool TProxyServer::Available() {
    return ::access(kTinyproxy, X_OK) == 0;
}

TProxyServer::TProxyServer(const std::string& User, const std::string& Password) {
    if (!Available())
        throw std::runtime_error("tinyproxy is not installed (scripts/setup.sh installs it)");
    // mkdtemp overwrites the six X characters in place, so the path has to be a writable string.
    std::string dir = (std::filesystem::temp_directory_path() / "zyn-proxy-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr)
        throw std::runtime_error("cannot create a folder for the proxy");
    FDir = dir;
    for (int attempt = 0; attempt < 4; ++attempt) {
        FPort = ClosedPort();
        {
            // The inner block closes the stream, which flushes the configuration to disk before
            // the proxy is spawned to read it.
            std::ofstream c(FDir + "/tinyproxy.conf");
            c << "Port " << FPort << "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\n"
              << "MaxClients 50\nLogLevel Connect\nDisableViaHeader Yes\n";
            if (::geteuid() == 0)
                c << "User nobody\nGroup nogroup\n";
            if (!User.empty())
                c << "BasicAuth " << User << " " << Password << "\n";
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string log = FDir + "/proxy.log";
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        // File actions run in the order they were added, so descriptor 1 must already be the log
        // when 2 is duplicated from it.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Group 0 makes the child leader of a new group whose id is its own pid, which is what
        // lets Stop() signal -FPid without hitting the test process.
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        const std::string conf = FDir + "/tinyproxy.conf";
        std::vector<char*> argv = {const_cast<char*>(kTinyproxy), const_cast<char*>("-d"),
                                   const_cast<char*>("-c"), const_cast<char*>(conf.c_str()),
                                   nullptr};
        const int rc = posix_spawn(&FPid, kTinyproxy, &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) {
            FPid = -1;
            break;
        }
        const auto deadline = std::chrono::steady_clock::now() + kReady;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Accepts(FPort))
                return;
            int status = 0;
            if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1; // gone: most often the port was taken meanwhile
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Stop();
    }
    // The log must be read before its folder goes. A throwing constructor runs no destructor, so
    // the folder is removed by hand here.
    const std::string log = Log();
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
    throw std::runtime_error("tinyproxy did not start: " +
                             log.substr(log.size() > 2000 ? log.size() - 2000 : 0));
}

TProxyServer::~TProxyServer() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
}

void TProxyServer::Stop() {
    // Without this check an FPid of -1 would turn the kill below into a signal to process 1, and 0
    // would hit the caller's own group.
    if (FPid <= 0)
        return;
    ::kill(-FPid, SIGTERM);
    // 150 rounds of 20 ms give the proxy about 3 seconds to end by itself before SIGKILL.
    for (int i = 0; i < 150; ++i) {
        int status = 0;
        if (::waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
    FPid = -1;
}

std::string TProxyServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(FPort);
}

std::string TProxyServer::Log() const {
    try {
        return ReadFile(FDir + "/proxy.log");
    } catch (const std::exception&) {
        return "";
    }
}

} // namespace zyn::test
