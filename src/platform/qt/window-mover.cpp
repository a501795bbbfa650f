#include "platform/qt/window-mover.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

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
    m_window->move(m_start_position + (QCursor::pos() - m_start_pointer));
}

}
