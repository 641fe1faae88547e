#include "app/SessionBus.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace vastrel::app {

bool keepSessionBusUnstarted()
{
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != 0)
        return false;
    // Where libdbus looks for the user's bus when no address is given.
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0) {
        struct stat status {};
        const std::string socket = std::string(runtime) + "/bus";
        if (::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
            return false;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    return true;
}

} // namespace vastrel::app
