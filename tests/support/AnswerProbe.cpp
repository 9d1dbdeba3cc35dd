#include "tests/support/AnswerProbe.h"

#include "platform/Errors.h"
#include "platform/TcpClient.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace zyn::test {

namespace {

// Writes all of Bytes to Fd, then closes it; stops when the reader is gone.
void WriteAndClose(int Fd, std::string_view Bytes) {
    while (!Bytes.empty()) {
        ssize_t n = ::send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        Bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(Fd);
}

} // namespace

TAnswerProbe::~TAnswerProbe() {
    Finish();
}

void TAnswerProbe::Feed(std::string_view Bytes) {
    Finish();
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        throw ESocketError("socketpair failed");
    FClient->Host = FHost; // named in the errors, as on a real connection
    FClient->Port = FPort;
    FClient->AdoptSocket(sv[0]);
    // What the socket's buffer takes goes at once (most answers, and no
    // thread per input for the fuzzer); the rest is fed by a thread while
    // the reader reads.
    int big = 4 << 20;
    (void)::setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    while (!Bytes.empty()) {
        const ssize_t n = ::send(sv[1], Bytes.data(), Bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        Bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (Bytes.empty())
        ::close(sv[1]);
    else
        FFeeder = std::thread(WriteAndClose, sv[1], Bytes);
}

void TAnswerProbe::Finish() {
    FClient->Disconnect(); // ends the feeder's writes
    if (FFeeder.joinable())
        FFeeder.join();
}

void TAnswerProbe::ReadCannedAnswer(std::string_view Answer, TStream& ResponseBody) {
    Feed(Answer);
    try {
        ReadNext(ResponseBody);
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
}

} // namespace zyn::test
