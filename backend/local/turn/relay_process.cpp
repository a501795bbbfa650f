/*
 * Launches the TURN server as a child process on loopback, waits until it answers, and later ends
 * and reaps it. Starting follows a fixed order: settle the port, write the configuration file,
 * fork and exec, then poll the TCP port while watching for an early exit. The object holds the
 * child's pid, and -1 means there is nothing left to signal, which lets stop run again harmlessly
 * from the destructor.
 */
#include "turn/relay_process.h"

#include "auth/secrets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kivoro::backend {

static constexpr char const* TURNSERVER = "/usr/bin/turnserver";
static constexpr auto READY_TIMEOUT = std::chrono::seconds(10);
static constexpr auto STOP_TIMEOUT = std::chrono::seconds(5);
static constexpr int FREE_PORT_ATTEMPTS = 20;

// Loopback, private, shared (CGNAT), link-local (cloud metadata) and other special-purpose ranges.
static constexpr char const* DENIED_PEER_RANGES[] = {
    "0.0.0.0-0.255.255.255",
    "10.0.0.0-10.255.255.255",
    "100.64.0.0-100.127.255.255",
    "127.0.0.0-127.255.255.255",
    "169.254.0.0-169.254.255.255",
    "172.16.0.0-172.31.255.255",
    "192.0.0.0-192.0.0.255",
    "192.168.0.0-192.168.255.255",
    "198.18.0.0-198.19.255.255",
    "240.0.0.0-255.255.255.255",
    "::1",
    "::ffff:0.0.0.0-::ffff:255.255.255.255",
    "fc00::-fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
    "fe80::-febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
};

static sockaddr_in loopback_address(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// Binds a throwaway socket and closes it at once, so the answer is only a snapshot. With port 0
// the kernel picks a number, which has to be read back through getsockname before the close.
static bool can_bind(int type, int port, int* chosen = nullptr)
{
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    auto address = loopback_address(port);
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (bound && chosen) {
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        *chosen = ntohs(address.sin_port);
    }
    ::close(fd);
    return bound;
}

// A port free for both UDP and TCP right now; the relay binds it a moment later.
static Result<int> pick_free_port()
{
    for (int attempt = 0; attempt < FREE_PORT_ATTEMPTS; ++attempt) {
        int port = 0;
        // UDP chooses the number and TCP must then get the same one. If the kernel offers 40000
        // for UDP but 40000 is taken for TCP, the next attempt asks for a fresh number.
        if (can_bind(SOCK_DGRAM, 0, &port) && can_bind(SOCK_STREAM, port))
            return port;
    }
    return Error { "no free port for the relay" };
}

static bool accepts_connections(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    auto address = loopback_address(port);
    // A completed TCP handshake is the sign of readiness; no TURN message is exchanged.
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

static std::string relay_config(std::filesystem::path const& dir, std::string const& shared_secret, int port)
{
    std::string config;
    auto line = [&](std::string const& text) { config += text + "\n"; };
    line("listening-ip=127.0.0.1");
    line("relay-ip=127.0.0.1");
    line("listening-port=" + std::to_string(port));
    line("use-auth-secret");
    line("static-auth-secret=" + shared_secret);
    line("realm=kivoro.local");
    line("fingerprint");
    // Every peer of a local call is a relayed address of this relay on 127.0.0.1; nothing else on this host or its
    // networks may be reached through it.
    line("allow-loopback-peers");
    line("no-tcp-relay");
    for (auto range : DENIED_PEER_RANGES)
        line(std::string("denied-peer-ip=") + range);
    line("allowed-peer-ip=127.0.0.1");
    line("no-tls");
    line("no-dtls");
    line("no-cli");
    line("no-multicast-peers");
    line("no-stdout-log");
    line("simple-log");
    line("log-file=" + (dir / "turnserver.log").string());
    line("pidfile=" + (dir / "turnserver.pid").string());
    line("userdb=" + (dir / "turndb").string());
    return config;
}

Result<std::unique_ptr<RelayProcess>> RelayProcess::start(std::filesystem::path const& data_dir, std::string const& shared_secret, int port)
{
    if (::access(TURNSERVER, X_OK) != 0)
        return Error { std::string(TURNSERVER) + " is missing (Debian package coturn)" };
    // Only port 0 is probed; a number given by the caller goes into the configuration as it is.
    if (port == 0)
        port = TRY(pick_free_port());

    auto dir = data_dir / "relay";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A directory that already exists leaves ec clear, so starting again with the same data folder
    // passes.
    if (ec)
        return Error { "cannot create " + dir.string() + ": " + ec.message() };
    ::chmod(dir.c_str(), 0700);
    // The secret goes in a file of mode 0600, never on the command line where `ps` shows it.
    auto config = dir / "turnserver.conf";
    TRY(write_file_atomically(config, relay_config(dir, shared_secret, port), 0600));

    // Taken before the fork so that the child has a value to compare its parent against.
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0)
        return Error { std::string("fork failed: ") + std::strerror(errno) };
    if (pid == 0) {
        // A backend killed outright takes its relay along.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after prctl. If it died between fork and
        // prctl, the child has a new parent by now and leaves by itself.
        if (::getppid() != parent)
            _exit(0);
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDIN_FILENO);
            ::dup2(null_fd, STDOUT_FILENO);
            ::dup2(null_fd, STDERR_FILENO); // it logs to its own file
        }
        ::execl(TURNSERVER, TURNSERVER, "-c", config.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which sees the failure as an early exit in its waiting loop.
        _exit(127);
    }

    // Owning the child from here on means that the timeout return below also stops it, through the
    // destructor.
    std::unique_ptr<RelayProcess> relay(new RelayProcess(pid, port));
    auto deadline = std::chrono::steady_clock::now() + READY_TIMEOUT;
    while (!accepts_connections(port)) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // waitpid has just reaped the child and its pid may be reused, so the destructor must
            // not signal it.
            relay->m_pid = -1;
            return Error { "the relay exited at start; see " + (dir / "turnserver.log").string() };
        }
        if (std::chrono::steady_clock::now() > deadline)
            return Error { "the relay did not start listening on port " + std::to_string(port) };
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return relay;
}

void RelayProcess::stop()
{
    // Besides making a second call harmless, this keeps 0 and -1 away from kill, where they
    // address whole groups of processes.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + STOP_TIMEOUT;
    int status = 0;
    // Zero means the child is still running. Its pid, or -1 when there is no such child to wait
    // for, ends the loop.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        // A child that outlasts the 5 seconds after SIGTERM is killed; the blocking waitpid then
        // reaps it so that no zombie remains.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
}

RelayProcess::~RelayProcess()
{
    stop();
}

}
