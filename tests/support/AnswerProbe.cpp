#include "tests/support/AnswerProbe.h"

#include "platform/Errors.h"
#include "platform/TcpClient.h"

#include <cerrno>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zyn {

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

void TAnswerProbe::ReadCannedAnswer(std::string_view Answer, TStream& ResponseBody) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        throw ESocketError("socketpair failed");
    FClient->Host = FHost; // named in the errors, as on a real connection
    FClient->Port = FPort;
    FClient->AdoptSocket(sv[0]);
    // Small answers fit the socket's buffer at once; larger ones are fed by a
    // thread while the reader reads.
    constexpr std::size_t FitsAtOnce = 32 * 1024;
    std::thread feeder;
    if (Answer.size() <= FitsAtOnce)
        WriteAndClose(sv[1], Answer);
    else
        feeder = std::thread(WriteAndClose, sv[1], Answer);
    try {
        ReadAnswer(ResponseBody);
    } catch (...) {
        FClient->Disconnect(); // ends the feeder's writes
        if (feeder.joinable())
            feeder.join();
        throw;
    }
    FClient->Disconnect();
    if (feeder.joinable())
        feeder.join();
}

} // namespace zyn
