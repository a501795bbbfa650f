#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace kivoro::platform::qt {

// Moves a window by the pointer's movement until the primary button is released. Used when no window
// manager takes over the move (startSystemMove() refused).
class WindowMover final : public QObject {
public:
    explicit WindowMover(QWidget& window);

private:
    void follow();

    QPointer<QWidget> m_window;
    QPoint m_start_pointer;
    QPoint m_start_position;
    QTimer m_timer;
};

}
