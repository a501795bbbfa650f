#pragma once

class QPoint;
class QWidget;

namespace kivoro::platform::qt {

// Qt sets no skip-taskbar state of its own. Before the window is mapped: put _NET_WM_STATE_SKIP_TASKBAR and
// _SKIP_PAGER on it. Once mapped: ask the window manager for the same. Does nothing outside X11.
void mark_skip_taskbar_before_map(QWidget&);
void request_skip_taskbar_after_map(QWidget&);

// Asks the window manager to move the window with the pointer, anchored at the point where the press happened
// (so a move that starts after the drag distance keeps the window under the pointer). False when no window
// manager runs or outside X11.
bool start_window_manager_move(QWidget&, QPoint press_position);

}
