#pragma once

#include <QString>

namespace vastrel::app {

// The ID of the program's desktop entry (io.github.vastrel.Vastrel.desktop)
// and of its AppStream data.
inline constexpr char DesktopId[] = "io.github.vastrel.Vastrel";

// Tells Qt who the program is: its name, its version ("1.0.1") and its
// desktop entry, which on Wayland becomes the window's app_id, so that the
// desktop shows the menu entry's name and icon for it. Needs the application
// object.
void describeApplication(const QString &version);

} // namespace vastrel::app
