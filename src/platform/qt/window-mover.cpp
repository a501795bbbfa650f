#include "platform/qt/window-mover.h"

#include "platform/qt/x11-window-state.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <optional>

namespace kivoro::platform::qt {

namespace {

constexpr int follow_interval_ms = 8;

class PressTracker final : public QObject {
public:
    using QObject::QObject;
    static inline std::optional<QPoint> last_press;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            last_press = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        return false;
    }
};

}

void WindowMover::track_presses()
{
    static QPointer<PressTracker> tracker;
    if (!tracker) {
        tracker = new PressTracker(qApp);
        qApp->installEventFilter(tracker);
    }
}

WindowMover::WindowMover(QWidget& window)
    : QObject(&window)
    , m_window(&window)
    , m_start_pointer(PressTracker::last_press.value_or(QCursor::pos()))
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
        if (start_window_manager_move(*m_window, m_start_pointer)) {
            m_timer.stop();
            deleteLater();
            return;
        }
        m_following = true;
    }
    m_window->move(m_start_position + travelled);
}

}
