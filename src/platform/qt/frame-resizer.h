#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace kivoro::platform::qt {

// A frameless window has no border for the window manager to resize by, so a press within a few pixels of the
// edge of a resizable frameless window starts a system resize, and the pointer shows the resize shape there.
class FrameResizer final : public QObject {
public:
    static void install_for(QWidget& window);

protected:
    bool eventFilter(QObject*, QEvent*) override;

private:
    explicit FrameResizer(QObject* parent);
    void show_shape(Qt::CursorShape);
    void clear_shape();

    bool m_shape_shown { false };
};

}
