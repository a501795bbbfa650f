#pragma once

#include "util/result.h"

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>

namespace kivoro::backend {

// Debian's coturn on loopback, run as a child of the local backend and stopped with it. Its
// shared secret lives in the data folder; the credential endpoint signs user names with it.
class RelayProcess {
public:
    // port 0 picks a free one (UDP and TCP alike).
    [[nodiscard]] static Result<std::unique_ptr<RelayProcess>> start(std::filesystem::path const& data_dir, std::string const& shared_secret, int port);
    ~RelayProcess();
    RelayProcess(RelayProcess const&) = delete;
    RelayProcess& operator=(RelayProcess const&) = delete;

    void stop();
    int port() const { return m_port; }

private:
    RelayProcess(pid_t pid, int port)
        : m_pid(pid)
        , m_port(port)
    {
    }

    pid_t m_pid;
    int m_port;
};

}
