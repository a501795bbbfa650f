#include "auth/mailbox.h"

#include "auth/secrets.h"

#include <chrono>
#include <ctime>

namespace kivoro::backend {

// A subject from the template must not start a header of its own.
static std::string one_line(std::string const& text)
{
    std::string out;
    for (char c : text)
        out += (c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

static std::string file_safe(std::string const& address)
{
    std::string out;
    for (char c : address) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '.' || c == '-' || c == '_' || c == '+';
        out += keep ? c : '_';
    }
    return out.substr(0, 200);
}

Result<std::filesystem::path> deliver_code_mail(std::filesystem::path const& mailbox, std::string const& address, std::string const& subject,
    std::string const& html_body)
{
    auto now = std::chrono::system_clock::now();
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    char date[64];
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);

    // The subject (which carries the code) comes first, before any address that might itself hold digits.
    // Headers are UTF-8 as they stand: the mailbox is read by tests and people, never relayed.
    std::string message = "Subject: " + one_line(subject) + "\r\n"
                          "Date: " + std::string(date) + "\r\n"
                          "From: Kivoro <no-reply@kivoro.local>\r\n"
                          "To: <" + address + ">\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: text/html; charset=utf-8\r\n"
                          "Content-Transfer-Encoding: 8bit\r\n"
                          "\r\n"
                          + html_body;
    auto path = mailbox / (std::to_string(millis) + "-" + file_safe(address) + ".eml");
    for (int attempt = 1; std::filesystem::exists(path); ++attempt)
        path = mailbox / (std::to_string(millis) + "-" + std::to_string(attempt) + "-" + file_safe(address) + ".eml");
    // Codes are secrets: readable by this user only.
    TRY(write_file_atomically(path, message, 0600));
    return path;
}

}
