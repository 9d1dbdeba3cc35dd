// zyn-davserver: runs one real WebDAV server on 127.0.0.1 until told to stop.
//
//   zyn-davserver [--kind apache|lighttpd|nginx|rclone|nodedav] [--seed DIR]
//                 [--port N|web] [--keepalive SECONDS] [--deflate]
//                 [--user NAME] [--password TEXT] [--no-stdin] [--https]
//
// Prints "host port" on one line once the server answers, then serves the
// folder (a copy of DIR) at /dav/ and, behind Basic credentials, at /auth/.
// --https starts a second server of the same kind over TLS on a free port,
// with a certificate for localhost and 127.0.0.1 from a CA made for this
// run (so a client asks whether to trust it), serving its own copy of DIR,
// and prints "host port" for it on a second line.
// It stops the server on SIGTERM, SIGINT or the end of its standard input
// (unless --no-stdin, or standard input is /dev/null as for a background
// job). --port 0 (the default) picks a free port; --port web tries 80, then
// 8080, then a free port.
#include "tests/support/DavServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using zyn::test::DavServer;
using zyn::test::DavServerOptions;
using zyn::test::ServerKind;

namespace {

[[noreturn]] void Usage(const std::string& Problem) {
    std::cerr << "zyn-davserver: " << Problem << "\n"
              << "usage: zyn-davserver [--kind apache|lighttpd|nginx|rclone|nodedav] [--seed DIR]\n"
                 "                     [--port N|web] [--keepalive SECONDS] [--deflate]\n"
                 "                     [--user NAME] [--password TEXT] [--no-stdin] [--https]\n";
    std::exit(2);
}

int ParseNumber(const std::string& Option, const std::string& Text, int Max) {
    char* End = nullptr;
    errno = 0;
    long V = std::strtol(Text.c_str(), &End, 10);
    if (Text.empty() || *End != '\0' || errno != 0 || V < 0 || V > Max)
        Usage(Option + " wants a number from 0 to " + std::to_string(Max) + ", not '" + Text + "'");
    return static_cast<int>(V);
}

// Standard input that is /dev/null (a background job's) never tells us to stop.
bool StdinIsNull() {
    struct stat In {
    }, Null{};
    return ::fstat(0, &In) == 0 && ::stat("/dev/null", &Null) == 0 && S_ISCHR(In.st_mode) &&
           In.st_rdev == Null.st_rdev;
}

std::unique_ptr<DavServer> StartOn(DavServerOptions Options, const std::vector<int>& Ports) {
    for (int Port : Ports) {
        Options.Port = Port;
        try {
            return std::make_unique<DavServer>(Options);
        } catch (const std::exception&) {
            if (Port == Ports.back())
                throw;
            std::cerr << "zyn-davserver: port " << Port << " is not usable, trying the next one\n";
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    DavServerOptions Options;
    Options.KeepAliveTimeout = 5;
    bool WatchStdin = true;
    bool WebPorts = false;
    bool Https = false;
    std::vector<std::string> Args(argv + 1, argv + argc);
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string& A = Args[I];
        auto Value = [&]() -> const std::string& {
            if (I + 1 >= Args.size())
                Usage(A + " wants a value");
            return Args[++I];
        };
        if (A == "--kind") {
            const std::string& Name = Value();
            if (!DavServer::KindFromName(Name, Options.Kind))
                Usage("unknown server kind '" + Name + "'");
        } else if (A == "--seed") {
            Options.SeedDir = Value();
        } else if (A == "--port") {
            const std::string& P = Value();
            WebPorts = P == "web";
            Options.Port = WebPorts ? 0 : ParseNumber(A, P, 65535);
        } else if (A == "--keepalive") {
            Options.KeepAliveTimeout = ParseNumber(A, Value(), 3600);
        } else if (A == "--deflate") {
            Options.Deflate = true;
        } else if (A == "--user") {
            Options.User = Value();
        } else if (A == "--password") {
            Options.Password = Value();
        } else if (A == "--https") {
            Https = true;
        } else if (A == "--no-stdin") {
            WatchStdin = false;
        } else if (A == "--help" || A == "-h") {
            Usage("starts a WebDAV server");
        } else {
            Usage("unknown option '" + A + "'");
        }
    }
    if (!DavServer::Available(Options.Kind)) {
        std::cerr << "zyn-davserver: " << DavServer::Name(Options.Kind)
                  << " is not installed (run scripts/setup.sh)\n";
        return 1;
    }

    // Signals are taken through a descriptor, so the wait below sees them
    // and the destructor of the server always runs.
    sigset_t Stop;
    sigemptyset(&Stop);
    sigaddset(&Stop, SIGTERM);
    sigaddset(&Stop, SIGINT);
    sigaddset(&Stop, SIGHUP);
    sigaddset(&Stop, SIGPIPE);
    sigprocmask(SIG_BLOCK, &Stop, nullptr);
    int SignalFd = ::signalfd(-1, &Stop, SFD_CLOEXEC);

    std::unique_ptr<DavServer> Server, Secure;
    try {
        Server = StartOn(Options,
                         WebPorts ? std::vector<int>{80, 8080, 0} : std::vector<int>{Options.Port});
    } catch (const std::exception& E) {
        std::cerr << "zyn-davserver: " << E.what() << "\n";
        return 1;
    }
    if (Https) {
        // The plain server serves on when this one cannot start.
        try {
            DavServerOptions TlsOptions = Options;
            TlsOptions.Port = 0;
            TlsOptions.Tls = true;
            Secure = std::make_unique<DavServer>(TlsOptions);
        } catch (const std::exception& E) {
            std::cerr << "zyn-davserver: no HTTPS server: " << E.what() << "\n";
        }
    }
    std::cout << Server->Host() << " " << Server->Port() << "\n";
    if (Secure)
        std::cout << Secure->Host() << " " << Secure->Port() << "\n";
    std::cout << std::flush;
    for (const DavServer* S : {Server.get(), Secure.get()})
        if (S != nullptr)
            std::cerr << "zyn-davserver: " << DavServer::Name(Options.Kind) << " serves "
                      << S->DataDir() << " at " << (S->Tls() ? "https://" : "http://") << S->Host()
                      << ":" << S->Port() << "/dav/ (and /auth/ for " << Options.User << " on port "
                      << S->AuthPort() << ")\n";

    WatchStdin = WatchStdin && !StdinIsNull();
    for (;;) {
        pollfd Fds[2] = {{SignalFd, POLLIN, 0}, {0, POLLIN, 0}};
        int N = ::poll(Fds, WatchStdin ? 2 : 1, -1);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0 || (Fds[0].revents & POLLIN))
            break;
        if (WatchStdin && Fds[1].revents) {
            char Buf[256];
            ssize_t Got = ::read(0, Buf, sizeof(Buf));
            if (Got <= 0)
                break; // end of input: the caller is gone
        }
    }
    Secure.reset();
    Server.reset();
    return 0;
}
