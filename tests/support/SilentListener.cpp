/*
 * Binds a loopback socket to a port the kernel picks, then for smNeverConnects uses up the backlog
 * with non-blocking connects until one is still pending after 100 ms. A failed set-up is not
 * thrown but leaves FReady false, and the filler sockets stay open until the destructor so that
 * they keep their places.
 */
#include "tests/support/SilentListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zyn::test {

namespace {

sockaddr_in Loopback(std::uint16_t Port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(Port);
    return a;
}

// Starts a connect; true when it completed within a short while.
bool ConnectCompletes(int Fd, std::uint16_t Port) {
    const sockaddr_in a = Loopback(Port);
    if (::connect(Fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
        return true;
    // A non-blocking connect normally gets here while in progress; poll returns 0 when the time
    // passes without a result, and that counts as hanging.
    pollfd p{Fd, POLLOUT, 0};
    return ::poll(&p, 1, 100) > 0;
}

} // namespace

TSilentListener::TSilentListener(TMode Mode) {
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    if (FFd < 0 || ::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(FFd, Mode == smNeverConnects ? 0 : 8) != 0)
        return;
    // Binding to port 0 let the kernel choose, so the real number is read back.
    socklen_t len = sizeof a;
    ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    if (Mode == smTakesNoBytes) {
        FReady = true;
        return;
    }
    // A full backlog drops further SYNs: fill it until a connect hangs.
    for (int i = 0; i < 8 && !FReady; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        FFillers.push_back(fd);
        FReady = !ConnectCompletes(fd, FPort);
    }
}

TSilentListener::~TSilentListener() {
    for (int fd : FFillers)
        ::close(fd);
    if (FFd >= 0)
        ::close(FFd);
}

} // namespace zyn::test
