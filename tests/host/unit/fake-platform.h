/*
 * Stands in for the window toolkit in unit tests and keeps what it was asked in public containers
 * that a test can read afterwards. Creating, closing and querying windows all work on one map from
 * label to creation options. Work posted to the window thread waits in a queue until drain() runs
 * it on the caller's thread, so the test decides when it happens.
 */
#pragma once

#include "platform/platform.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kivoro::test_support {

// Records what the host logic asks of the window toolkit; posted work runs when the test drains it.
class FakePlatform final : public platform::Platform {
public:
    ErrorOr<void> create_window(bridge::WindowOptions const& options) override
    {
        // Checked first so that a duplicate label is an error and the first window's options stay
        // as they were.
        if (windows.contains(options.label))
            return make_error("a window with the label '" + options.label + "' already exists");
        windows.emplace(options.label, options);
        return {};
    }
    std::vector<std::string> window_labels() const override
    {
        std::vector<std::string> labels;
        // The map is ordered by key, so labels come back sorted, not in order of creation.
        for (auto const& [label, options] : windows)
            labels.push_back(label);
        return labels;
    }
    ErrorOr<void> window_action(std::string const& label, platform::WindowAction action) override
    {
        if (!windows.contains(label))
            return make_error("no window with the label '" + label + "'");
        // Logged before the erase, so a Close stays on record after its window is gone. An action
        // on an unknown label is not logged.
        actions.emplace_back(label, action);
        if (action == platform::WindowAction::Close)
            windows.erase(label);
        return {};
    }
    ErrorOr<std::string> window_title(std::string const& label) const override { return windows.at(label).title; }
    ErrorOr<platform::WindowPosition> window_position(std::string const& label) const override
    {
        if (!windows.contains(label))
            return make_error("no window with the label '" + label + "'");
        auto const& options = windows.at(label);
        // Nothing moves a window here: the position is the one asked for at creation, and a
        // missing coordinate reads as 0, so x = 40 alone gives (40, 0).
        return platform::WindowPosition { options.x.value_or(0), options.y.value_or(0) };
    }
    void deliver_event(std::string const& label, std::string const& record_json) override { delivered.emplace_back(label, record_json); }
    ErrorOr<void> open_with_system(std::string const& url) override
    {
        opened.push_back(url);
        return {};
    }
    void show_notification(std::string const& title, std::string const& body, std::function<void(ErrorOr<void>)> done) override
    {
        notifications.emplace_back(title, body);
        // Runs before this method returns, and reports success.
        done({});
    }
    ErrorOr<void> start_detached(std::string const& program, std::vector<std::string> const& arguments) override
    {
        started.emplace_back(program, arguments);
        return {};
    }
    std::string executable_path() const override { return "/opt/kivoro/kivoro"; }
    std::vector<std::string> arguments() const override { return { "--flag" }; }
    void quit(int exit_code) override { quit_code = exit_code; }
    void post_to_window_thread(std::function<void()> work) override { posted.push_back(std::move(work)); }
    Poster window_thread_poster() override
    {
        // Feeds the same queue as post_to_window_thread. It holds a bare this, so the poster must
        // not be called after the fake is destroyed.
        return [this](std::function<void()> work) { posted.push_back(std::move(work)); };
    }

    void drain()
    {
        while (!posted.empty()) {
            // Taken off the queue before it runs, because the work may post more. Such additions
            // run in this same drain, after those already waiting.
            auto work = std::move(posted.front());
            posted.pop_front();
            work();
        }
    }

    std::map<std::string, bridge::WindowOptions> windows;
    std::vector<std::pair<std::string, platform::WindowAction>> actions;
    std::vector<std::pair<std::string, std::string>> delivered;
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::string>> notifications;
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    // Empty until quit is called, which tells "never quit" apart from quit(0).
    std::optional<int> quit_code;
    std::deque<std::function<void()>> posted;
};

}
