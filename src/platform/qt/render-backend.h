#pragma once

namespace kivoro::platform::qt {

// Where OpenGL is only a software rasterizer (a display without a graphics card, such as Xvfb), drawing the web
// views through it costs more processor time than the engine's own software compositing: the windows then draw
// in software. Call after the application object exists and before the first web view or profile.
void choose_render_backend();

}
