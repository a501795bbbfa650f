#include "platform/qt/x11-window-state.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <QPoint>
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

xcb_connection_t* x11_connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}

void mark_skip_taskbar_before_map(QWidget& widget)
{
    auto* connection = x11_connection();
    if (!connection)
        return;
    auto window = static_cast<xcb_window_t>(widget.winId());
    std::array<xcb_atom_t, 2> states { intern(connection, "_NET_WM_STATE_SKIP_TASKBAR"), intern(connection, "_NET_WM_STATE_SKIP_PAGER") };
    auto net_wm_state = intern(connection, "_NET_WM_STATE");
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, net_wm_state, XCB_ATOM_ATOM, 32, states.size(), states.data());
    xcb_flush(connection);
}

void request_skip_taskbar_after_map(QWidget& widget)
{
    auto* connection = x11_connection();
    if (!connection)
        return;
    auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(widget.winId());
    message.type = intern(connection, "_NET_WM_STATE");
    message.data.data32[0] = 1; // add
    message.data.data32[1] = intern(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    message.data.data32[2] = intern(connection, "_NET_WM_STATE_SKIP_PAGER");
    message.data.data32[3] = 1; // from a normal application
    xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<char const*>(&message));
    xcb_flush(connection);
}

bool start_window_manager_move(QWidget& widget, QPoint press_position)
{
    auto* connection = x11_connection();
    if (!connection)
        return false;
    auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    auto check = xcb_get_property(connection, 0, screen->root, intern(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1);
    auto* reply = xcb_get_property_reply(connection, check, nullptr);
    bool window_manager = reply && reply->value_len > 0;
    free(reply);
    if (!window_manager)
        return false;

    auto ratio = widget.devicePixelRatioF();
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(widget.winId());
    message.type = intern(connection, "_NET_WM_MOVERESIZE");
    message.data.data32[0] = static_cast<uint32_t>(press_position.x() * ratio);
    message.data.data32[1] = static_cast<uint32_t>(press_position.y() * ratio);
    message.data.data32[2] = 8; // _NET_WM_MOVERESIZE_MOVE
    message.data.data32[3] = 1; // the primary button
    message.data.data32[4] = 1; // from a normal application
    xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<char const*>(&message));
    xcb_flush(connection);
    return true;
}

}
