#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace kivoro::backend {

// Caps open connections. Every local client shares 127.0.0.1, so a cap must never let one client shut out the
// others: a connection that is waiting for a request (or a websocket that has not yet joined as a user) is idle and
// unidentified, and a newcomer over a cap takes the slot of the oldest such connection, which is closed. A websocket
// that joins as a user leaves its address's count for that user's own.
class ConnectionLimits : public std::enable_shared_from_this<ConnectionLimits> {
public:
    struct Caps {
        size_t per_address; // connections not (yet) bound to a user
        size_t total;
        size_t sockets_per_user;
    };

    // One connection's place; released when the last holder lets go of it.
    class Slot {
    public:
        ~Slot();
        Slot(Slot const&) = delete;
        Slot& operator=(Slot const&) = delete;

        // Called (from whatever thread admits the newcomer) when this connection is closed to make room.
        void on_evict(std::function<void()>);
        // Idle connections may be closed to make room; a request being answered may not.
        void set_idle(bool);
        // Binds a websocket to its user (or moves it to another); false when that user has no socket left, and the
        // slot stays as it was.
        [[nodiscard]] bool bind_to_user(std::string const& user_id);

    private:
        friend class ConnectionLimits;
        Slot(std::shared_ptr<ConnectionLimits> limits, std::string address)
            : m_limits(std::move(limits))
            , m_address(std::move(address))
        {
        }

        std::shared_ptr<ConnectionLimits> m_limits;
        std::string m_address;
        std::optional<std::string> m_user;
        std::function<void()> m_evict;
        bool m_idle { true };
        bool m_evicted { false };
        std::list<Slot*>::iterator m_idle_position;
    };

    static std::shared_ptr<ConnectionLimits> create(Caps caps) { return std::shared_ptr<ConnectionLimits>(new ConnectionLimits(caps)); }
    // A slot when the caps leave room, if need be by closing the oldest idle connection; null otherwise.
    std::shared_ptr<Slot> admit(std::string const& address);

private:
    explicit ConnectionLimits(Caps caps)
        : m_caps(caps)
    {
    }
    void release(Slot&);
    void forget_idle_locked(Slot&);
    // Takes the oldest idle slot (of `address`, or of any address) out of every count; returns how to close it.
    std::function<void()> evict_oldest_locked(std::optional<std::string> const& address);

    Caps m_caps;
    std::mutex m_mutex;
    size_t m_total { 0 };
    std::unordered_map<std::string, size_t> m_per_address;
    std::unordered_map<std::string, size_t> m_per_user;
    std::list<Slot*> m_idle; // oldest first
};

}
