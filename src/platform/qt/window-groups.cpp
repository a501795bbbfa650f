#include "platform/qt/window-groups.h"

#include "platform/qt/qt-platform.h"

#include <QCoreApplication>

namespace kivoro::platform::qt {

WindowGroups::WindowGroups(config::Configuration const& configuration, EngineProfile& engine, std::shared_ptr<updater::HttpClient> http,
    std::function<void()> before_quit)
    : m_configuration(configuration)
    , m_engine(engine)
    , m_http(std::move(http))
    , m_before_quit(std::move(before_quit))
{
}

WindowGroups::~WindowGroups()
{
    shut_down();
}

ErrorOr<void> WindowGroups::open()
{
    if (m_quitting)
        return make_error("the application is closing");
    auto id = m_next_id++;
    GroupEnds ends {
        .main_window_closed = [this, id] { close(id); },
        .quit = [this](int exit_code) { quit(exit_code); },
    };
    auto [group, inserted] = m_groups.emplace(id, std::make_unique<QtPlatform>(m_configuration, m_engine, m_http, std::move(ends)));
    if (auto opened = group->second->open_main_window(); opened.is_error()) {
        m_groups.erase(group);
        return opened.release_error();
    }
    return {};
}

void WindowGroups::close(int id)
{
    // Called from inside the group's closing window: the group goes once that call has returned.
    QMetaObject::invokeMethod(
        qApp, [this, id] {
            auto group = m_groups.find(id);
            if (group == m_groups.end())
                return;
            group->second->shut_down();
            m_groups.erase(group);
            if (m_groups.empty())
                quit(0);
        },
        Qt::QueuedConnection);
}

void WindowGroups::quit(int exit_code)
{
    if (!m_quitting) {
        m_quitting = true;
        m_before_quit();
    }
    // Leave the event loop first; the pages and the profile are deleted after it returns.
    QMetaObject::invokeMethod(qApp, [exit_code] { QCoreApplication::exit(exit_code); }, Qt::QueuedConnection);
}

void WindowGroups::shut_down()
{
    auto groups = std::move(m_groups);
    for (auto& [id, group] : groups)
        group->shut_down();
}

}
