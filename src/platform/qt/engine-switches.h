#pragma once

namespace kivoro::platform::qt {

// Adds the engine switches the host always wants to QTWEBENGINE_CHROMIUM_FLAGS: switches given there stay,
// and a given --disable-features list is extended rather than overridden. Must run before the web engine
// starts, that is before the application object exists.
void add_engine_switches();

}
