// Without a session bus the window starts none: the address is set to one
// that no bus answers, unless a bus is there to be found.

#include "app/SessionBus.h"

#include "tests/TempTree.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vastrel::app {
namespace {

// Sets or unsets an environment variable for the life of the object.
class Variable {
public:
    Variable(const char *name, const char *value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Variable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    Variable(const Variable &) = delete;
    Variable &operator=(const Variable &) = delete;

private:
    const char *m_name;
    std::optional<std::string> m_old;
};

std::string address()
{
    const char *value = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return value ? value : "(unset)";
}

TEST(SessionBus, IsDisabledOnlyWhereThereIsNone)
{
    tests::TempTree runtime;
    {
        const Variable bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        const Variable folder("XDG_RUNTIME_DIR", runtime.path().c_str());
        EXPECT_TRUE(keepSessionBusUnstarted());
        EXPECT_EQ(address(), "disabled:");
    }
    {
        const Variable bus("DBUS_SESSION_BUS_ADDRESS", "");
        const Variable folder("XDG_RUNTIME_DIR", nullptr);
        EXPECT_TRUE(keepSessionBusUnstarted());
        EXPECT_EQ(address(), "disabled:");
    }
    {
        const Variable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
        EXPECT_FALSE(keepSessionBusUnstarted());
        EXPECT_EQ(address(), "unix:path=/run/user/1000/bus");
    }
    // The user's bus at $XDG_RUNTIME_DIR/bus is found by D-Bus itself.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const std::string socket = runtime / "bus";
    ASSERT_LT(socket.size(), sizeof where.sun_path);
    socket.copy(where.sun_path, socket.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&where), sizeof where), 0);
    {
        const Variable bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        const Variable folder("XDG_RUNTIME_DIR", runtime.path().c_str());
        EXPECT_FALSE(keepSessionBusUnstarted());
        EXPECT_EQ(address(), "(unset)");
    }
    ::close(listener);
}

} // namespace
} // namespace vastrel::app
