#include "cluster/pg_cluster.h"

#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivoro::backend {

static constexpr char const* PG_BIN = "/usr/lib/postgresql/15/bin/";
static constexpr size_t UNIX_SOCKET_PATH_MAX = 107;

std::string conninfo_quote(std::string const& value)
{
    std::string out = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

static Result<void> chown_tree(std::filesystem::path const& path, RunAs owner)
{
    std::error_code ec;
    if (::chown(path.c_str(), owner.uid, owner.gid) != 0)
        return Error { "cannot hand " + path.string() + " to the postgres user" };
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        (void)::lchown(it->path().c_str(), owner.uid, owner.gid);
    return {};
}

Result<PgCluster> PgCluster::prepare(std::filesystem::path const& data_dir)
{
    std::optional<RunAs> run_as;
    if (geteuid() == 0) {
        passwd const* account = getpwnam("postgres");
        if (!account)
            return Error { "running as root needs the 'postgres' OS user to run the cluster" };
        run_as = RunAs { account->pw_uid, account->pw_gid };
        // The cluster user must be able to pass through the data folder to reach its own.
        struct stat info { };
        if (::stat(data_dir.c_str(), &info) == 0)
            ::chmod(data_dir.c_str(), (info.st_mode & 07777) | 0111);
    }
    auto dir = std::filesystem::absolute(data_dir / "pg");
    if ((dir / ".s.PGSQL.5432").string().size() > UNIX_SOCKET_PATH_MAX)
        return Error { "data folder path is too long for a Unix socket: " + dir.string() };
    return PgCluster(dir, run_as);
}

Result<void> PgCluster::initialise()
{
    std::error_code ec;
    std::filesystem::create_directories(m_dir, ec);
    if (ec)
        return Error { "cannot create " + m_dir.string() + ": " + ec.message() };
    ::chmod(m_dir.c_str(), 0700);
    if (m_run_as)
        TRY(chown_tree(m_dir, *m_run_as));
    TRY(run_program({ std::string(PG_BIN) + "initdb", "-D", m_dir.string(), "-U", "postgres", "--auth=trust", "-E", "UTF8",
                        "--no-locale", "--no-instructions" },
        m_run_as, m_dir.parent_path() / "pg-init.log"));
    std::ofstream conf(m_dir / "postgresql.conf", std::ios::app);
    conf << "\ninclude_if_exists = 'kivoro.conf'\n";
    if (!conf)
        return Error { "cannot extend postgresql.conf" };
    return {};
}

Result<void> PgCluster::write_settings()
{
    auto path = m_dir / "kivoro.conf";
    std::ofstream conf(path, std::ios::trunc);
    // Unix socket only; logical decoding for the change feed.
    conf << "listen_addresses = ''\n"
         << "unix_socket_directories = '" << m_dir.string() << "'\n"
         << "unix_socket_permissions = 0700\n"
         << "wal_level = logical\n"
         << "max_replication_slots = 10\n"
         << "max_wal_senders = 10\n"
         << "max_connections = 200\n"
         << "shared_buffers = 128MB\n"
         << "logging_collector = off\n";
    conf.close();
    if (!conf)
        return Error { "cannot write " + path.string() };
    if (m_run_as)
        (void)::chown(path.c_str(), m_run_as->uid, m_run_as->gid);
    return {};
}

Result<void> PgCluster::start(int nice_increment)
{
    if (!std::filesystem::exists(m_dir / "PG_VERSION"))
        TRY(initialise());
    TRY(write_settings());
    // A server left running by a backend that was killed is taken over rather than refused.
    bool already_running = !run_program({ std::string(PG_BIN) + "pg_ctl", "-D", m_dir.string(), "status" }, m_run_as, m_dir / "pg_ctl.log").is_error();
    if (!already_running)
        TRY(run_program({ std::string(PG_BIN) + "pg_ctl", "-D", m_dir.string(), "-l", (m_dir / "server.log").string(), "-w", "-t", "60",
                            "start" },
            m_run_as, m_dir / "pg_ctl.log", nice_increment));
    m_running = true;
    return {};
}

Result<void> PgCluster::stop()
{
    if (!m_running)
        return {};
    m_running = false;
    return run_program({ std::string(PG_BIN) + "pg_ctl", "-D", m_dir.string(), "-m", "fast", "-w", "-t", "60", "stop" }, m_run_as,
        m_dir / "pg_ctl.log");
}

std::string PgCluster::conninfo() const
{
    return "host=" + conninfo_quote(m_dir.string()) + " port=5432 user=postgres dbname=postgres";
}

}
