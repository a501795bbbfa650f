#pragma once

#include "db/pg_connection.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kivoro::backend {

struct MigrationFolder {
    std::string label;               // recorded with each file name, e.g. "local" or "schema"
    std::filesystem::path directory;
};

// Applies every *.sql file of each folder in name order, each once and in its own transaction.
Result<int, DbError> apply_migrations(PgConnection&, std::vector<MigrationFolder> const& folders);

}
