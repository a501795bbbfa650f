#include "platform/qt/frame-resizer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace kivoro::platform::qt {

namespace {

constexpr int border = 5;
constexpr char resizable_property[] = "kivoroFramelessResizable";

Qt::Edges edges_at(QWidget const& window, QPoint global)
{
    auto local = window.mapFromGlobal(global);
    Qt::Edges edges;
    if (local.x() < border)
        edges |= Qt::LeftEdge;
    if (local.x() >= window.width() - border)
        edges |= Qt::RightEdge;
    if (local.y() < border)
        edges |= Qt::TopEdge;
    if (local.y() >= window.height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

Qt::CursorShape shape_for(Qt::Edges edges)
{
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        return Qt::SizeBDiagCursor;
    if (edges & (Qt::LeftEdge | Qt::RightEdge))
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

}

FrameResizer::FrameResizer(QObject* parent)
    : QObject(parent)
{
}

void FrameResizer::install_for(QWidget& window)
{
    window.setProperty(resizable_property, true);
    static QPointer<FrameResizer> instance;
    if (!instance) {
        instance = new FrameResizer(qApp);
        qApp->installEventFilter(instance);
    }
}

void FrameResizer::show_shape(Qt::CursorShape shape)
{
    if (m_shape_shown)
        QGuiApplication::changeOverrideCursor(shape);
    else
        QGuiApplication::setOverrideCursor(shape);
    m_shape_shown = true;
}

void FrameResizer::clear_shape()
{
    if (m_shape_shown)
        QGuiApplication::restoreOverrideCursor();
    m_shape_shown = false;
}

bool FrameResizer::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(object);
    auto* window = widget ? widget->window() : nullptr;
    if (!window || !window->property(resizable_property).toBool() || window->isMaximized() || window->isFullScreen()) {
        if (event->type() == QEvent::MouseMove)
            clear_shape();
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto edges = edges_at(*window, mouse->globalPosition().toPoint());
    if (event->type() == QEvent::MouseMove) {
        if (edges && mouse->buttons() == Qt::NoButton)
            show_shape(shape_for(edges));
        else if (mouse->buttons() == Qt::NoButton)
            clear_shape();
        return false;
    }
    if (!edges || mouse->button() != Qt::LeftButton || !window->windowHandle())
        return false;
    clear_shape();
    return window->windowHandle()->startSystemResize(edges);
}

}
