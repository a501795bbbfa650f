#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace kivoro::platform::qt {

// Moves a window while the primary button stays pressed. The move starts only once the pointer has travelled
// the drag distance, so a press that is the first half of a double press leaves the pointer with the page (a
// window manager's move grab would swallow the second press). A window manager then moves the window, anchored
// at the press; without one the window follows the pointer's movement.
class WindowMover final : public QObject {
public:
    explicit WindowMover(QWidget& window);

    // Remembers where the primary button last went down: the move request reaches the host only after the page
    // has handled the press, by which time the pointer may already have moved.
    static void track_presses();

private:
    void follow();

    QPointer<QWidget> m_window;
    QPoint m_start_pointer;
    QPoint m_start_position;
    bool m_following { false };
    QTimer m_timer;
};

}
