#include "cluster/migrations.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kivoro::backend {

static constexpr char const* BOOKKEEPING = R"(
CREATE SCHEMA IF NOT EXISTS kivoro_local;
CREATE TABLE IF NOT EXISTS kivoro_local.applied_sql (
    name text PRIMARY KEY,
    applied_at timestamptz NOT NULL DEFAULT now()
);
)";

static std::vector<std::filesystem::path> sql_files(std::filesystem::path const& directory)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto const& entry : std::filesystem::directory_iterator(directory, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".sql")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end(), [](auto const& a, auto const& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

Result<int, DbError> apply_migrations(PgConnection& connection, std::vector<MigrationFolder> const& folders)
{
    // Two backends sharing one server must not apply the same file twice.
    TRY(connection.exec_script("SELECT pg_advisory_lock(7264001)"));
    TRY(connection.exec_script(BOOKKEEPING));
    int applied = 0;
    for (auto const& folder : folders) {
        for (auto const& file : sql_files(folder.directory)) {
            auto name = folder.label + "/" + file.filename().string();
            auto seen = TRY(connection.exec("SELECT 1 FROM kivoro_local.applied_sql WHERE name = $1", { name }));
            if (seen.rows() > 0)
                continue;
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            TRY(connection.exec_script("BEGIN"));
            auto ran = connection.exec_script(text.str());
            if (ran.is_error()) {
                (void)connection.exec_script("ROLLBACK");
                auto error = ran.release_error();
                error.message = name + ": " + error.message;
                (void)connection.exec_script("SELECT pg_advisory_unlock(7264001)");
                return error;
            }
            TRY(connection.exec("INSERT INTO kivoro_local.applied_sql (name) VALUES ($1)", { name }));
            TRY(connection.exec_script("COMMIT"));
            ++applied;
        }
    }
    TRY(connection.exec_script("SELECT pg_advisory_unlock(7264001)"));
    return applied;
}

}
