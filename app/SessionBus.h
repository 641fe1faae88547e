#pragma once

namespace vastrel::app {

// Keeps the window from starting a D-Bus session bus of its own. Without a
// session bus (DBUS_SESSION_BUS_ADDRESS unset and no socket at
// $XDG_RUNTIME_DIR/bus), libdbus starts one on the first call through
// dbus-launch, and Qt's accessibility asks at start-up: that bus and its
// launcher outlive the window. Then this sets DBUS_SESSION_BUS_ADDRESS to
// "disabled:", which no bus answers and which starts none. Call before the
// application object exists. Returns whether it did.
bool keepSessionBusUnstarted();

} // namespace vastrel::app
