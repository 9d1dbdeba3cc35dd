// Runs one command and prints its wall time and peak memory:
//
//   zyn-bench-time [-i STDIN_FILE] [-o STDOUT_FILE] COMMAND [ARGS...]
//
// prints "MILLISECONDS PEAK_RSS_KIB EXIT_CODE". The command's output goes to
// /dev/null unless -o names a file; its errors stay on our standard error.
// Timing a whole process puts every client on the same footing: curl, the
// neon client and ours each pay their start, their exchange and their exit.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const char* input = nullptr;
    const char* output = "/dev/null";
    int first = 1;
    while (first + 1 < argc && argv[first][0] == '-' && argv[first][2] == '\0') {
        if (std::strcmp(argv[first], "-i") == 0)
            input = argv[first + 1];
        else if (std::strcmp(argv[first], "-o") == 0)
            output = argv[first + 1];
        else
            break;
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [-i IN] [-o OUT] COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (input != nullptr) {
            int fd = open(input, O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0)
                _exit(126);
        }
        int fd = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0)
            _exit(126);
        execvp(argv[first], argv + first);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.3f %ld %d\n", ms, usage.ru_maxrss, code);
    return code == 0 ? 0 : 1;
}
