#pragma once

#include "util/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kivoro::backend {

// The OS account a child process runs as (PostgreSQL refuses to run as root).
struct RunAs {
    uid_t uid;
    gid_t gid;
};

// Runs a program to completion; its output goes to `log_file` when given. The program and what it starts run
// `nice_increment` steps below this process's priority.
Result<void> run_program(std::vector<std::string> const& argv, std::optional<RunAs> run_as,
    std::optional<std::filesystem::path> log_file = std::nullopt, int nice_increment = 0);

}
