#pragma once

#include "cluster/process.h"
#include "util/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kivoro::backend {

// A PostgreSQL 15 cluster owned by this process: created on first start, reached only by its Unix socket.
class PgCluster {
public:
    [[nodiscard]] static Result<PgCluster> prepare(std::filesystem::path const& data_dir);
    // The server and its backends run `nice_increment` steps below this process.
    Result<void> start(int nice_increment = 0);
    Result<void> stop();
    std::string conninfo() const;

private:
    PgCluster(std::filesystem::path dir, std::optional<RunAs> run_as)
        : m_dir(std::move(dir))
        , m_run_as(run_as)
    {
    }
    Result<void> initialise();
    Result<void> write_settings();

    std::filesystem::path m_dir;
    std::optional<RunAs> m_run_as;
    bool m_running { false };
};

// Quotes a value for a libpq keyword=value connection string.
std::string conninfo_quote(std::string const& value);

}
