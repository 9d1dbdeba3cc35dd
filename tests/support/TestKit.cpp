/*
 * Gives tests whole-file reads and writes, a temporary folder and loopback sockets, and turns a
 * failed setup step into std::runtime_error. Saved fixtures go through the plain whole-file read,
 * under the source tree named by the ZYN_SOURCE_DIR macro. Both port helpers start from one bind
 * routine that lets the kernel choose the port: one closes the descriptor and keeps just the
 * number, the other goes on to listen and hands the open descriptor to its caller.
 */
#include "tests/support/TestKit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace zyn::test {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot read " + Name);
    std::ostringstream Out;
    Out << In.rdbuf();
    return Out.str();
}

void WriteFile(const std::string& Name, const std::string& Bytes) {
    std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    if (!Out)
        throw std::runtime_error("cannot write " + Name);
}

std::string SavedAnswer(const std::string& Relative) {
    return ReadFile(std::string(ZYN_SOURCE_DIR) + "/tests/fixtures/" + Relative);
}

TempDir::TempDir() {
    std::string Template = fs::temp_directory_path().string() + "/zyn-test-XXXXXX";
    // mkdtemp writes the folder's real name over the six X, so it needs a writable buffer that
    // ends in NUL.
    std::vector<char> Name(Template.begin(), Template.end());
    Name.push_back('\0');
    if (::mkdtemp(Name.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    FPath = Name.data();
}

TempDir::~TempDir() {
    // With an error_code a failed removal is ignored; a filesystem_error leaving a destructor
    // would end the process.
    std::error_code Ec;
    fs::remove_all(FPath, Ec);
}

namespace {

// A TCP socket bound to a free port of 127.0.0.1; Port gets that port.
int BindLoopback(int Flags, int& Port) {
    const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | Flags, 0);
    if (Fd < 0)
        throw std::runtime_error("loopback socket: socket failed");
    int One = 1;
    ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
    // sin_port stays 0, which asks the kernel for a free port; getsockname then writes the chosen
    // one back into Addr.
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof Addr;
    if (::bind(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0 ||
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0) {
        ::close(Fd);
        throw std::runtime_error("loopback socket: bind failed");
    }
    Port = ntohs(Addr.sin_port);
    return Fd;
}

} // namespace

int ClosedPort() {
    int Port = 0;
    ::close(BindLoopback(0, Port));
    return Port;
}

TLoopbackListener ListenOnLoopback(int Backlog, bool NonBlocking) {
    TLoopbackListener L;
    L.Fd = BindLoopback(NonBlocking ? SOCK_NONBLOCK : 0, L.Port);
    if (::listen(L.Fd, Backlog) != 0) {
        ::close(L.Fd);
        throw std::runtime_error("loopback socket: listen failed");
    }
    return L;
}

} // namespace zyn::test
