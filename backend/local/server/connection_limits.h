#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kivoro::backend {

// Caps open connections per remote address and in total; a slot is held as long as its ticket lives.
class ConnectionLimits : public std::enable_shared_from_this<ConnectionLimits> {
public:
    struct Caps {
        size_t per_address;
        size_t total;
    };
    class Ticket {
    public:
        Ticket(std::shared_ptr<ConnectionLimits> limits, std::string address)
            : m_limits(std::move(limits))
            , m_address(std::move(address))
        {
        }
        Ticket(Ticket const&) = delete;
        Ticket& operator=(Ticket const&) = delete;
        ~Ticket() { m_limits->release(m_address); }

    private:
        std::shared_ptr<ConnectionLimits> m_limits;
        std::string m_address;
    };

    static std::shared_ptr<ConnectionLimits> create(Caps caps) { return std::shared_ptr<ConnectionLimits>(new ConnectionLimits(caps)); }
    // A ticket when both caps leave room, null otherwise.
    std::unique_ptr<Ticket> admit(std::string const& address);

private:
    explicit ConnectionLimits(Caps caps)
        : m_caps(caps)
    {
    }
    void release(std::string const& address);

    Caps m_caps;
    std::mutex m_mutex;
    size_t m_total { 0 };
    std::unordered_map<std::string, size_t> m_per_address;
};

}
