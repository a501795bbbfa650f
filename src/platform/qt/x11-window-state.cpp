#include "platform/qt/x11-window-state.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <QWidget>
#include <array>
#include <xcb/xcb.h>

namespace kivoro::platform::qt {

namespace {

xcb_atom_t intern(xcb_connection_t* connection, char const* name)
{
    auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name);
    auto* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    auto atom = reply->atom;
    free(reply);
    return atom;
}

}

void mark_skip_taskbar(QWidget& widget)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    auto* connection = x11->connection();
    auto window = static_cast<xcb_window_t>(widget.winId());
    std::array<xcb_atom_t, 2> states { intern(connection, "_NET_WM_STATE_SKIP_TASKBAR"), intern(connection, "_NET_WM_STATE_SKIP_PAGER") };
    auto net_wm_state = intern(connection, "_NET_WM_STATE");
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, net_wm_state, XCB_ATOM_ATOM, 32, states.size(), states.data());
    xcb_flush(connection);
}

}
