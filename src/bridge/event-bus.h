#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivoro::bridge {

struct Listener {
    std::uint64_t id;
    std::string event;
    std::string window_label;
};

// Who listens to what, across all windows. Emitting returns the listeners to deliver to; an event that nobody
// listens to is simply lost.
class EventBus {
public:
    std::uint64_t listen(std::string window_label, std::string event);
    bool unlisten(std::string const& window_label, std::string const& event, std::uint64_t id);
    void forget_window(std::string const& window_label);
    std::vector<Listener> listeners_of(std::string const& event) const;

private:
    std::vector<Listener> m_listeners;
    std::uint64_t m_next_id { 1 };
};

}
