#include "auth/auth_service.h"
#include "auth/secrets.h"
#include "auth/share_key.h"
#include "cluster/migrations.h"
#include "cluster/pg_cluster.h"
#include "db/pg_pool.h"
#include "project/hosted_config.h"
#include "rest/rest_service.h"
#include "server/blocking_pool.h"
#include "server/listener.h"
#include "storage/storage_service.h"
#include "turn/relay_process.h"
#include "turn/turn_service.h"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "realtime/channel_join.h"
#include "realtime/realtime_service.h"
#include "util/scope_guard.h"

using namespace kivoro;
using namespace kivoro::backend;

namespace {

constexpr size_t IO_THREADS = 4;        // serve sockets only, never block
constexpr size_t POOL_CONNECTIONS = 16;
constexpr size_t BLOCKING_THREADS = POOL_CONNECTIONS; // request handlers: each holds at most one connection
// One caller's share: a page's burst of reads runs at once, while three others can still run theirs.
constexpr size_t HANDLER_THREADS_PER_CALLER = 4;
// Blocking work and the cluster yield the processor to the threads serving sockets.
constexpr int BLOCKING_NICE = 5;
// A heavy caller's statements run this much lower still, so a light request is not kept waiting for the processor.
constexpr int BACKGROUND_QUERY_NICE = 10;
// These only stop one client from exhausting memory and descriptors; idle connections make room for new ones.
constexpr ConnectionLimits::Caps CONNECTION_CAPS { .per_address = 256, .total = 4096, .sockets_per_user = realtime::MAX_SOCKETS_PER_USER };
// Room for every connection the caps allow, the database's and the files'.
constexpr rlim_t WANTED_DESCRIPTORS = 8192;

// The default soft limit (often 1024) is below the caps; the hard limit is usually far above.
void raise_descriptor_limit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= WANTED_DESCRIPTORS)
        return;
    limit.rlim_cur = std::min(WANTED_DESCRIPTORS, limit.rlim_max);
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

struct Options {
    std::filesystem::path data_dir { "./.data" };
    int port { 54321 };
    int relay_port { 0 }; // 0: a free port, so several backends can run side by side
    std::string database_url;
    // Overrides of the settings that supabase/config.toml gives.
    std::optional<std::chrono::seconds> refresh_reuse_interval;
    std::optional<std::chrono::seconds> access_token_lifetime;
    std::optional<size_t> sign_ups_per_client;
    bool print_settings { false };
};

Result<long> parse_number(std::string const& text, std::string_view option, long min, long max)
{
    char* end = nullptr;
    long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || !end || *end || number < min || number > max)
        return Error { std::string(option) + " must be a number from " + std::to_string(min) + " to " + std::to_string(max) };
    return number;
}

Result<std::chrono::seconds> parse_seconds(std::string const& text, std::string_view option, long minimum, long maximum)
{
    return std::chrono::seconds(TRY(parse_number(text, option, minimum, maximum)));
}

Result<Options> parse_options(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto next = [&]() -> Result<std::string> {
            if (i + 1 >= argc)
                return Error { std::string(arg) + " needs a value" };
            return std::string(argv[++i]);
        };
        if (arg == "--data-dir") {
            options.data_dir = TRY(next());
        } else if (arg == "--port") {
            auto text = TRY(next());
            options.port = static_cast<int>(TRY(parse_number(text, arg, 0, 65535)));
        } else if (arg == "--relay-port") {
            auto text = TRY(next());
            options.relay_port = static_cast<int>(TRY(parse_number(text, arg, 0, 65535)));
        } else if (arg == "--database-url") {
            options.database_url = TRY(next());
        } else if (arg == "--refresh-reuse-seconds") {
            // Tests shorten the window in which a rotated refresh token still works.
            options.refresh_reuse_interval = TRY(parse_seconds(TRY(next()), arg, 0, 86400));
        } else if (arg == "--jwt-expiry-seconds") {
            // Tests shorten the access tokens' lifetime so that the pages' client refreshes within a test.
            options.access_token_lifetime = TRY(parse_seconds(TRY(next()), arg, 1, 604800));
        } else if (arg == "--sign-ups-per-client") {
            // Test suites that make many accounts from one client raise it.
            options.sign_ups_per_client = static_cast<size_t>(TRY(parse_number(TRY(next()), arg, 1, 1000000)));
        } else if (arg == "--print-settings") {
            options.print_settings = true;
        } else if (arg == "--help" || arg == "-h") {
            return Error { "usage: kivoro-local-backend [--data-dir <dir>] [--port <n>] [--relay-port <n>] [--database-url <conninfo>] [--refresh-reuse-seconds <n>] [--jwt-expiry-seconds <n>] [--sign-ups-per-client <n>] [--print-settings]" };
        } else {
            return Error { "unknown option " + std::string(arg) };
        }
    }
    return options;
}

Result<void> prepare_data_dir(std::filesystem::path const& dir)
{
    std::error_code ec;
    bool created = std::filesystem::create_directories(dir, ec);
    if (ec)
        return Error { "cannot create data folder " + dir.string() + ": " + ec.message() };
    if (created)
        ::chmod(dir.c_str(), 0700);
    std::filesystem::create_directories(dir / "mailbox", ec);
    // Mail holds sign-in codes; a folder from an older version may still be open to others.
    if (ec || ::chmod((dir / "mailbox").c_str(), 0700) != 0)
        return Error { "cannot create mailbox: " + (ec ? ec.message() : std::string(std::strerror(errno))) };
    return {};
}

// The hosted project's settings, then the options that override them.
Result<AuthSettings> auth_settings(Options const& options)
{
    auto settings = TRY(read_hosted_auth_settings(KIVORO_HOSTED_CONFIG));
    if (options.refresh_reuse_interval)
        settings.refresh_reuse_interval = *options.refresh_reuse_interval;
    if (options.access_token_lifetime)
        settings.access_token_lifetime = *options.access_token_lifetime;
    if (options.sign_ups_per_client)
        settings.sign_ups_per_client = *options.sign_ups_per_client;
    return settings;
}

// What --print-settings shows, under the names config.toml gives them.
nlohmann::json describe(AuthSettings const& auth)
{
    return {
        { "auth.jwt_expiry", auth.access_token_lifetime.count() },
        { "auth.refresh_token_reuse_interval", auth.refresh_reuse_interval.count() },
        { "auth.minimum_password_length", auth.minimum_password_length },
        { "auth.email.otp_length", auth.code_length },
        { "auth.email.otp_expiry", auth.code_lifetime.count() },
        { "auth.email.max_frequency", std::to_string(auth.code_resend_interval.count()) + "s" },
        { "auth.rate_limit.sign_in_sign_ups", auth.sign_ups_per_client },
        { "auth.email.template.magic_link.subject", auth.code_mail.subject.render("{{ .Token }}") },
    };
}

Result<int> run(Options const& options)
{
    auto auth = TRY(auth_settings(options));
    if (options.print_settings) {
        std::cout << describe(auth).dump(2) << std::endl;
        return 0;
    }
    if (sodium_init() < 0)
        return Error { "libsodium failed to initialise" };
    raise_descriptor_limit();
    auto data_dir = std::filesystem::absolute(options.data_dir).lexically_normal();
    TRY(prepare_data_dir(data_dir));

    BackendContext context;
    context.data_dir = data_dir;
    context.port = options.port;
    context.publishable_key = KIVORO_PUBLISHABLE_KEY;
    context.relay_api_key = KIVORO_RELAY_API_KEY;
    context.jwt_secret = TRY(load_or_create_secret(data_dir / "jwt_secret"));
    context.service_role_key = TRY(load_or_create_service_role_key(data_dir / "service_role_key", context.jwt_secret));
    context.relay_secret = TRY(load_or_create_secret(data_dir / "relay_secret"));

    // Without the relay, calls still work directly; the credential endpoint then answers 503.
    auto relay = RelayProcess::start(data_dir, context.relay_secret, options.relay_port);
    if (relay.is_error())
        std::cerr << "kivoro-local-backend: no relay: " << relay.error().message << "\n";
    else
        context.relay_port = relay.value()->port();

    std::optional<PgCluster> cluster;
    if (options.database_url.empty()) {
        cluster = TRY(PgCluster::prepare(data_dir));
        TRY(cluster->start(BLOCKING_NICE));
        context.conninfo = cluster->conninfo();
    } else {
        context.conninfo = options.database_url;
    }
    ScopeGuard stop_cluster([&] {
        if (!cluster)
            return;
        auto stopped = cluster->stop();
        if (stopped.is_error())
            std::cerr << "kivoro-local-backend: " << stopped.error().message << "\n";
    });

    {
        auto connection = PgConnection::connect(context.conninfo);
        if (connection.is_error())
            return Error { "cannot connect to the database: " + connection.error().message };
        auto applied = apply_migrations(*connection.value(), { { "local", KIVORO_LOCAL_SQL_DIR }, { "schema", KIVORO_SCHEMA_SQL_DIR } });
        if (applied.is_error())
            return Error { "migration failed: " + applied.error().message };
    }
    // Only the processes of a cluster started here are known to be on this machine, and so may be reniced.
    auto background = cluster ? PgBackgroundTier { .size = BLOCKING_THREADS, .nice_increment = BACKGROUND_QUERY_NICE } : PgBackgroundTier {};
    context.pool = PgPool::create(context.conninfo, POOL_CONNECTIONS, background);

    boost::asio::io_context io;
    auto realtime = RealtimeService::create(io, context);
    auto router = std::make_shared<Router>(realtime);
    router->mount("/rest/v1", std::make_shared<RestService>(context));
    router->mount("/auth/v1", std::make_shared<AuthService>(context, auth));
    router->mount("/storage/v1", std::make_shared<StorageService>(context));
    router->mount("/api/v1/turn", std::make_shared<TurnService>(context));
    realtime->start();
    // Declared after the cluster's guard, so realtime lets go of the database before the cluster stops; stopping twice is harmless.
    ScopeGuard stop_realtime([&] { realtime->stop(); });

    // Declared before the pool, so a handler still running while the pool stops can report to it.
    std::shared_ptr<HandlerThreads> handlers;
    BlockingPool blocking(BLOCKING_THREADS, BLOCKING_NICE);
    handlers = std::make_shared<HandlerThreads>([&context](HttpRequest const& request, std::string_view peer) { return share_key(request, peer, context); },
        blocking.executor(), BLOCKING_THREADS, HANDLER_THREADS_PER_CALLER);
    auto listener = TRY(Listener::create(io, options.port, router, handlers, CONNECTION_CAPS));
    // With --port 0 the system picks the port; tokens name the real one.
    context.port = listener->port();
    listener->start();

    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](boost::system::error_code const&, int) {
        listener->stop();
        realtime->stop(); // closes the sockets while the threads still run
        io.stop();
    });

    std::printf("Kivoro local backend ready: url=http://127.0.0.1:%d publishable_key=%s relay_port=%d\n", listener->port(), context.publishable_key.c_str(), context.relay_port);
    std::fflush(stdout);

    std::vector<std::thread> threads;
    for (size_t i = 1; i < IO_THREADS; ++i)
        threads.emplace_back([&] { io.run(); });
    io.run();
    for (auto& thread : threads)
        thread.join();
    return 0;
}

}

int main(int argc, char** argv)
{
    auto options = parse_options(argc, argv);
    if (options.is_error()) {
        std::cerr << "kivoro-local-backend: " << options.error().message << "\n";
        return 2;
    }
    try {
        auto result = run(options.value());
        if (result.is_error()) {
            std::cerr << "kivoro-local-backend: " << result.error().message << "\n";
            return 1;
        }
        return result.value();
    } catch (std::exception const& error) {
        std::cerr << "kivoro-local-backend: " << error.what() << "\n";
        return 1;
    }
}
