#include "auth/secrets.h"

#include "auth/jwt.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sodium.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kivoro::backend {

static constexpr size_t SECRET_BYTES = 48;

Result<void> write_file_atomically(std::filesystem::path const& file, std::string_view content, int mode)
{
    auto temporary = file;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(randombytes_random());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return Error { "cannot create " + temporary.string() + ": " + std::strerror(errno) };
    size_t written = 0;
    while (written < content.size()) {
        auto n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return Error { "cannot write " + temporary.string() };
        }
        written += static_cast<size_t>(n);
    }
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return Error { "cannot store " + file.string() };
    }
    return {};
}

static Result<std::string> read_secret_file(std::filesystem::path const& file)
{
    struct stat info { };
    if (::stat(file.c_str(), &info) != 0)
        return Error { "missing" };
    if ((info.st_mode & 077) != 0)
        ::chmod(file.c_str(), 0600);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    auto value = text.str();
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    if (value.empty())
        return Error { file.string() + " is empty" };
    return value;
}

Result<std::string> load_or_create_secret(std::filesystem::path const& file)
{
    if (std::filesystem::exists(file))
        return read_secret_file(file);
    unsigned char bytes[SECRET_BYTES];
    randombytes_buf(bytes, sizeof bytes);
    auto secret = base64url_encode(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
    TRY(write_file_atomically(file, secret + "\n", 0600));
    return secret;
}

Result<std::string> load_or_create_service_role_key(std::filesystem::path const& file, std::string const& jwt_secret)
{
    if (std::filesystem::exists(file))
        return read_secret_file(file);
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    nlohmann::json claims = { { "iss", "kivoro-local" }, { "role", "service_role" }, { "iat", now } };
    auto key = jwt_sign(claims, jwt_secret);
    TRY(write_file_atomically(file, key + "\n", 0600));
    return key;
}

}
