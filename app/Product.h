#pragma once

#include <QString>

// The program's name, version and description, as the build states them
// (CMake's project()): the window's caption, the About tab, the exit question
// and the application's own name all take them from here.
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

} // namespace vastrel::app
