/*
 * Starts the new process first and quits only once that has succeeded.
 */
#include "facilities/restart.h"

namespace kivoro::facilities {

ErrorOr<void> restart(platform::Platform& platform)
{
    HOST_TRY(platform.start_detached(platform.executable_path(), platform.arguments()));
    platform.quit(0);
    return {};
}

}
