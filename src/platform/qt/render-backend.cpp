/*
 * Switches Qt Quick to its software renderer when OpenGL is unusable or would run on the processor
 * anyway. It needs an existing QGuiApplication and must run before the first Qt Quick window is
 * created, as the choice cannot change afterwards.
 */
#include "platform/qt/render-backend.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace kivoro::platform::qt {

namespace {

// GL_RENDERER names of the rasterizers that run on the processor.
constexpr char const* software_renderers[] = { "llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer" };

bool opengl_runs_on_the_processor()
{
    QOpenGLContext context;
    if (!context.create())
        return true;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return true;
    // The name can be read only while the context is current, and the byte array keeps a copy.
    QByteArray renderer(reinterpret_cast<char const*>(context.functions()->glGetString(GL_RENDERER)));
    context.doneCurrent();
    for (auto const* name : software_renderers) {
        if (renderer.contains(name))
            return true;
    }
    return false;
}

}

void choose_render_backend()
{
    if (opengl_runs_on_the_processor())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}
