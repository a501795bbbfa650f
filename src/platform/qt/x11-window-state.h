#pragma once

class QWidget;

namespace kivoro::platform::qt {

// Qt sets no skip-taskbar state of its own: put _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER on the native
// window before it is first mapped. Does nothing outside X11.
void mark_skip_taskbar(QWidget&);

}
