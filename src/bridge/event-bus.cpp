/*
 * Keeps the listeners of all windows in one list, in the order they registered. Ids come from a
 * counter shared by all windows and are not reused after a removal.
 */
#include "bridge/event-bus.h"

#include <algorithm>

namespace kivoro::bridge {

// Registering the same event twice from one window gives two ids, and so two deliveries.
std::uint64_t EventBus::listen(std::string window_label, std::string event)
{
    auto id = m_next_id++;
    m_listeners.push_back({ id, std::move(event), std::move(window_label) });
    return id;
}

bool EventBus::unlisten(std::string const& window_label, std::string const& event, std::uint64_t id)
{
    // A page may only remove its own window's listeners.
    auto removed = std::erase_if(m_listeners, [&](auto const& listener) {
        return listener.id == id && listener.event == event && listener.window_label == window_label;
    });
    return removed > 0;
}

void EventBus::forget_window(std::string const& window_label)
{
    std::erase_if(m_listeners, [&](auto const& listener) { return listener.window_label == window_label; });
}

// Returns copies, so the caller may filter them or hold them while the bus changes.
std::vector<Listener> EventBus::listeners_of(std::string const& event) const
{
    std::vector<Listener> found;
    std::copy_if(m_listeners.begin(), m_listeners.end(), std::back_inserter(found), [&](auto const& listener) { return listener.event == event; });
    return found;
}

}
