/*
 * Decides whether a window may run a bridge operation, by looking up its label and then the
 * operation name in two tables fixed at compile time. What is not listed is refused. The
 * operations are not divided by window: each listed window may call all of them.
 */
#include "config/permission-set.h"

#include <algorithm>
#include <array>

namespace kivoro::config {

namespace {

// A window can be created under another valid label, such as "settings", but its page then gets
// UnknownWindow for every call. A new window that needs the host has to be added here, with the
// array size raised to match.
constexpr std::array<std::string_view, 2> allowed_windows { "main", "overlay" };

// Grouped as the host exposes them. Moving, resizing, showing, hiding, focusing a window or changing its
// always-on-top, decorations or taskbar settings after creation is deliberately absent.
constexpr std::string_view allowed_operations[] = {
    // window: control of the calling window and read-only queries
    "window.close", "window.minimize", "window.toggleMaximize", "window.startMove", "window.toggleMaximizeByDoublePress",
    "window.list", "window.title", "window.theme", "window.scaleFactor", "window.innerPosition", "window.outerPosition",
    "window.innerSize", "window.outerSize", "window.isAlwaysOnTop", "window.isClosable", "window.isDecorated",
    "window.isEnabled", "window.isFocused", "window.isFullscreen", "window.isMaximizable", "window.isMaximized",
    "window.isMinimizable", "window.isMinimized", "window.isResizable", "window.isVisible", "window.currentMonitor",
    "window.primaryMonitor", "window.availableMonitors", "window.monitorFromPoint", "window.cursorPosition",
    // web view
    "webview.create", "webview.list", "webview.position", "webview.size", "webview.toggleDevtools",
    // events
    "event.emit", "event.emitTo", "event.listen", "event.unlisten",
    // application
    "app.version", "app.name", "app.identifier", "app.hostVersion", "app.bundleType", "app.supportsMultipleWindows",
    "app.registerListener", "app.removeListener",
    // notifications
    "notification.isPermissionGranted", "notification.permissionState", "notification.requestPermission",
    "notification.show", "notification.batch", "notification.cancel", "notification.pending", "notification.active",
    "notification.channels", "notification.actionTypes", "notification.listen",
    // link opener
    "opener.openUrl", "opener.revealItemInDir",
    // updater
    "updater.check", "updater.download", "updater.install", "updater.downloadAndInstall",
    // process: restart only, never a bare exit
    "process.restart",
    // other host utilities
    "path.basename", "path.dirname", "path.extname", "path.isAbsolute", "path.join", "path.normalize", "path.resolve",
    "path.resolveDirectory", "image.new", "image.fromBytes", "image.fromPath", "image.rgba", "image.size",
    "menu.new", "menu.append", "menu.popup", "menu.setAsAppMenu", "tray.new", "tray.setIcon", "tray.setTooltip",
    "resources.close",
};

}

bool is_allowed_window(std::string_view window_label)
{
    return std::find(allowed_windows.begin(), allowed_windows.end(), window_label) != allowed_windows.end();
}

// Names are compared whole and with case, with no wildcards: "window.togglemaximize" and "window"
// are both refused. A listed name is only permitted; it still needs a handler in the dispatcher to
// do anything.
bool is_allowed_operation(std::string_view operation)
{
    return std::find(std::begin(allowed_operations), std::end(allowed_operations), operation) != std::end(allowed_operations);
}

// The window is tested first, so an unknown window gets UnknownWindow even for an operation that
// does not exist, and learns nothing about which names are listed.
Permission check_permission(std::string_view window_label, std::string_view operation)
{
    if (!is_allowed_window(window_label))
        return Permission::UnknownWindow;
    if (!is_allowed_operation(operation))
        return Permission::OperationNotAllowed;
    return Permission::Allowed;
}

}
