#pragma once

#include <QString>

// Who the program is: its name, version and description as the build states
// them (CMake's project()), and its desktop entry. The window's caption, the
// About tab, the exit question and the command line all take them from here.
namespace vastrel::app {

// "Vastrel".
inline QString productName()
{
    return QStringLiteral(VASTREL_NAME);
}

// "1.0.1": major, minor and revision as plain decimal numbers.
inline QString productVersion()
{
    return QStringLiteral("%1.%2.%3")
        .arg(VASTREL_VERSION_MAJOR)
        .arg(VASTREL_VERSION_MINOR)
        .arg(VASTREL_VERSION_PATCH);
}

// "32-bit Tool for Examining Hard Disk Cluster Effectiveness".
inline QString productDescription()
{
    return QStringLiteral(VASTREL_DESCRIPTION);
}

// The ID of the program's desktop entry (io.github.vastrel.Vastrel.desktop)
// and of its AppStream data.
inline constexpr char DesktopId[] = "io.github.vastrel.Vastrel";

// Tells Qt who the program is: its name, its version ("1.0.1") and its
// desktop entry, which on Wayland becomes the window's app_id, so that the
// desktop shows the menu entry's name and icon for it. Needs the application
// object.
void describeApplication(const QString &version);

} // namespace vastrel::app
