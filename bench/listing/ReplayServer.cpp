// A replay server: answers every request on 127.0.0.1 with the same saved raw
// answer, so that a listing client's own cost can be measured without the
// server setting the pace.
//
//   zyn-bench-replay ANSWER_FILE [PORT]
//
// Prints "127.0.0.1 PORT" once it listens, then serves until SIGTERM or until
// its standard input closes. Keeps connections alive; one thread each.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string Answer;

// The value of the Content-Length header of a request head, 0 when absent.
std::size_t RequestBodyLength(const std::string& Head) {
    std::size_t pos = 0;
    while ((pos = Head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        if (strncasecmp(Head.c_str() + pos, "content-length:", 15) == 0)
            return std::strtoull(Head.c_str() + pos + 15, nullptr, 10);
    }
    return 0;
}

bool SendAll(int Fd, const char* Data, std::size_t Size) {
    while (Size > 0) {
        ssize_t n = send(Fd, Data, Size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        Data += n;
        Size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Serve(int Fd) {
    std::string pending;
    char buffer[65536];
    for (;;) {
        std::size_t headEnd;
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = recv(Fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                close(Fd);
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t total = headEnd + 4 + RequestBodyLength(pending.substr(0, headEnd + 2));
        while (pending.size() < total) {
            ssize_t n = recv(Fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                close(Fd);
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        pending.erase(0, total);
        if (!SendAll(Fd, Answer.data(), Answer.size())) {
            close(Fd);
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ANSWER_FILE [PORT]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    Answer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(argc > 2 ? std::atoi(argv[2]) : 0));
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 64) != 0) {
        std::perror("listen");
        return 1;
    }
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::printf("127.0.0.1 %d\n", ntohs(addr.sin_port));
    std::fflush(stdout);

    // Ends the server when whoever started it closes our standard input.
    std::thread([] {
        char c;
        while (read(0, &c, 1) > 0) {
        }
        _exit(0);
    }).detach();

    for (;;) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            std::perror("accept");
            return 1;
        }
        std::thread(Serve, fd).detach();
    }
}
