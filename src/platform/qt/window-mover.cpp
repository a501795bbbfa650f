#include "platform/qt/window-mover.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>
#include <QWindow>

namespace kivoro::platform::qt {

namespace {
constexpr int follow_interval_ms = 8;
}

WindowMover::WindowMover(QWidget& window)
    : QObject(&window)
    , m_window(&window)
    , m_start_pointer(QCursor::pos())
    , m_start_position(window.pos())
{
    connect(&m_timer, &QTimer::timeout, this, &WindowMover::follow);
    m_timer.start(follow_interval_ms);
}

void WindowMover::follow()
{
    if (!m_window || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        m_timer.stop();
        deleteLater();
        return;
    }
    auto travelled = QCursor::pos() - m_start_pointer;
    if (!m_following) {
        if (travelled.manhattanLength() < QApplication::startDragDistance())
            return;
        // Catch up with the pointer first: the window manager moves the window from where the pointer is now.
        m_window->move(m_start_position + travelled);
        auto* handle = m_window->windowHandle();
        if (handle && handle->startSystemMove()) {
            m_timer.stop();
            deleteLater();
            return;
        }
        m_following = true;
    }
    m_window->move(m_start_position + travelled);
}

}
