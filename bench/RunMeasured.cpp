// Runs a command and prints, after its output, one JSON line of what it took:
// processor time (user + system) and peak resident memory, from its rusage.
// The command is started from this small process rather than from the
// benchmark's script, since a process keeps, across exec, the peak memory of
// the one it was forked from.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: runmeasured COMMAND [ARGUMENT...]\n");
        return 2;
    }
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "runmeasured: %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            std::perror("wait4");
            return 1;
        }
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("{\"cpu_seconds\": %.4f, \"peak_rss_bytes\": %lld}\n", cpu,
                (long long)usage.ru_maxrss * 1024);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
