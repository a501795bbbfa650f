#include "cluster/process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kivoro::backend {

Result<void> run_program(std::vector<std::string> const& argv, std::optional<RunAs> run_as, std::optional<std::filesystem::path> log_file,
    int nice_increment)
{
    std::vector<char*> args;
    for (auto const& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        return Error { std::string("fork failed: ") + std::strerror(errno) };
    if (pid == 0) {
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0)
            dup2(null_in, STDIN_FILENO);
        if (log_file) {
            int out = open(log_file->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
            }
        }
        if (nice_increment)
            (void)nice(nice_increment);
        if (run_as) {
            if (setgroups(0, nullptr) != 0 || setgid(run_as->gid) != 0 || setuid(run_as->uid) != 0)
                _exit(126);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return Error { std::string("waitpid failed: ") + std::strerror(errno) };
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Error { argv[0] + " failed (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")" };
    return {};
}

}
