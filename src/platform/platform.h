#pragma once

#include "bridge/window-options.h"
#include "lib/error-or.h"

#include <functional>
#include <string>
#include <vector>

namespace kivoro::platform {

enum class WindowAction {
    Minimize,
    ToggleMaximize,
    ToggleMaximizeByDoublePress, // only a resizable window; a maximised one is restored
    Close,
    StartMove,
};

// A window's outer top-left corner on the screen, in logical pixels.
struct WindowPosition {
    int x { 0 };
    int y { 0 };
};

// The only seam between the host's logic and the window toolkit. Everything above it is toolkit-free and is
// driven by a fake of this interface in the unit tests. Calls arrive on the window thread.
class Platform {
public:
    virtual ~Platform() = default;

    // Creation may finish asynchronously; a label already in use is an error and changes nothing.
    virtual ErrorOr<void> create_window(bridge::WindowOptions const&) = 0;
    virtual std::vector<std::string> window_labels() const = 0;
    virtual ErrorOr<void> window_action(std::string const& label, WindowAction) = 0;
    virtual ErrorOr<std::string> window_title(std::string const& label) const = 0;
    virtual ErrorOr<WindowPosition> window_position(std::string const& label) const = 0;

    // Hands one event record (JSON text) to the page of a window.
    virtual void deliver_event(std::string const& label, std::string const& record_json) = 0;

    virtual ErrorOr<void> open_with_system(std::string const& url) = 0;
    virtual void show_notification(std::string const& title, std::string const& body, std::function<void(ErrorOr<void>)> done) = 0;

    virtual ErrorOr<void> start_detached(std::string const& program, std::vector<std::string> const& arguments) = 0;
    virtual std::string executable_path() const = 0;
    virtual std::vector<std::string> arguments() const = 0; // without the program name
    virtual void quit(int exit_code) = 0;                   // clean: pages are closed and storage flushed first

    // Queues work for the window thread, from the window thread.
    virtual void post_to_window_thread(std::function<void()>) = 0;

    // For other threads: a poster that stays safe to call after the platform is gone (the work is then dropped).
    using Poster = std::function<void(std::function<void()>)>;
    virtual Poster window_thread_poster() = 0;
};

}
