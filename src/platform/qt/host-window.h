#pragma once

#include "bridge/window-options.h"

#include <QUrl>
#include <QWidget>
#include <functional>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace kivoro::platform::qt {

class BridgeObject;
class HostPage;
class WarmPage;

struct WindowServices {
    QWebEngineProfile* profile;
    QStringList trusted_origins;
    QUrl base_url;                                               // the origin the window's url path is resolved on
    std::function<void(BridgeObject&, QString const&)> on_call; // a bridge message from this window's page
    std::function<void(QUrl const&)> open_external;
    std::function<void()> on_page_reset; // the page reloaded or went away: its listeners are gone
    std::function<void()> on_closed;
    WarmPage* warm_page { nullptr }; // the window takes its spare page when one is ready
};

// One top-level window with one web view, one page, one channel and one host object.
class HostWindow final : public QWidget {
public:
    HostWindow(bridge::WindowOptions, WindowServices);
    ~HostWindow() override;

    QString label() const { return QString::fromStdString(m_options.label); }
    bridge::WindowOptions const& options() const { return m_options; }
    BridgeObject& bridge() { return *m_bridge; }
    HostPage& page() { return *m_page; }

    void toggle_maximize();
    void toggle_maximize_by_double_press();
    void start_move();

protected:
    void closeEvent(QCloseEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void apply_geometry();
    void show_edit_menu(QPoint);

    bridge::WindowOptions m_options;
    WindowServices m_services;
    QWebEngineView* m_view { nullptr };
    HostPage* m_page { nullptr };
    QWebChannel* m_channel { nullptr };
    BridgeObject* m_bridge { nullptr };
    bool m_closed { false };
    bool m_shown_once { false };
};

}
