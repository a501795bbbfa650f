#include "platform/qt/detached-start.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kivoro::platform::qt {

namespace {

// Between fork and exec only async-signal-safe calls: the parent has many threads.
void close_descriptors_from(int first, int except)
{
    if (except >= first) {
        if (except > first && ::close_range(first, except - 1, 0) != 0)
            for (int fd = first; fd < except; ++fd)
                ::close(fd);
        first = except + 1;
    }
    if (::close_range(first, ~0u, 0) == 0)
        return;
    long last = ::sysconf(_SC_OPEN_MAX);
    for (int fd = first; fd < last; ++fd)
        ::close(fd);
}

[[noreturn]] void become_program(char const* program, char* const* argv, int report_fd)
{
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard { };
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr);
    close_descriptors_from(3, report_fd);
    ::execvpe(program, argv, environ);
    int error = errno;
    [[maybe_unused]] auto ignored = ::write(report_fd, &error, sizeof error);
    ::_exit(127);
}

}

ErrorOr<void> start_detached(std::string const& program, std::vector<std::string> const& arguments)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The exec closes the report pipe; an errno arriving on it means the program never started.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return make_error("could not start " + program + ": " + std::strerror(errno));
    pid_t middle = ::fork();
    if (middle < 0) {
        auto message = std::string(std::strerror(errno));
        ::close(report[0]);
        ::close(report[1]);
        return make_error("could not start " + program + ": " + message);
    }
    if (middle == 0) {
        // A grandchild, so that init reaps it and no zombie is left in a long-running host.
        ::close(report[0]);
        pid_t child = ::fork();
        if (child == 0)
            become_program(argv[0], argv.data(), report[1]);
        if (child < 0) {
            int error = errno;
            [[maybe_unused]] auto ignored = ::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) { }
    int error = 0;
    ssize_t got;
    do
        got = ::read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == sizeof error)
        return make_error("could not start " + program + ": " + std::strerror(error));
    return {};
}

}
