#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kivoro::backend {

class PgPool;

// What every service of the local backend shares; built once at start, then read-only.
struct BackendContext {
    std::string conninfo;                 // libpq connection string of the database (superuser)
    std::string jwt_secret;               // HS256 secret of access tokens, generated at first start
    std::string publishable_key;          // the anonymous API key the pages carry
    std::string service_role_key;         // administration key (a service_role JWT), kept in the data folder
    std::string relay_api_key;            // key of the relay-credential endpoint
    std::string relay_secret;             // the relay's own shared secret (per data folder), signs TURN credentials
    int relay_port { 0 };                 // loopback port of the running relay; 0 = no relay runs
    std::filesystem::path data_dir;       // holds the cluster, the secrets and the mailbox
    int port { 54321 };
    std::shared_ptr<PgPool> pool;         // shared connections to the database as superuser

    std::filesystem::path mailbox_dir() const { return data_dir / "mailbox"; }
};

}
