#pragma once

#include "platform/DirectoryListing.h"
#include "platform/Volumes.h"
#include "report/ReportOptions.h"

#include <cstdio>
#include <optional>
#include <string>

namespace vastrel::report {

// Exit statuses of the command line.
enum ExitStatus : int {
    ExitDone = 0,          // done (or --help, --version)
    ExitIncomplete = 1,    // done, but some folders or entries could not be read
    ExitBadUsage = 2,      // bad arguments, or the folder cannot be read
    ExitNotWritten = 3,    // the table could not be written (standard output full or closed)
    ExitInterrupted = 130, // stopped with Ctrl+C; nothing printed
};

// Handles the command line before any window exists: --help and --version
// print and give ExitDone, --report walks and prints its table, bad arguments
// give ExitBadUsage, and so does the window where there is plainly no display
// for it (see missingDisplay). nullopt when the window is to start. Needs no
// display and creates no application object. `version` is the program's
// version ("1.0.1"); a report walks with `listing` on the volumes of `volumes`.
std::optional<int> runCommandLine(int argc, char **argv, const std::string &version,
                                  platform::DirectoryListing &listing,
                                  platform::VolumeSource &volumes);

// Why the window cannot have a display, or "" when it may: the platform Qt
// would take (`platform` from -platform, else `qpaPlatform` from
// QT_QPA_PLATFORM, else X11 or Wayland) shows on X11 or Wayland, and neither
// `display` (DISPLAY) nor `waylandDisplay` (WAYLAND_DISPLAY) names one. A
// null or empty variable is unset. Other platforms (offscreen, a frame
// buffer) are left to Qt.
std::string missingDisplay(const std::string &platform, const char *qpaPlatform,
                           const char *display, const char *waylandDisplay);

// The line that tells the window has no display, and what to use instead:
// "vastrel: no display: " + `why`, escaped as names from the disk are.
std::string noDisplayMessage(const std::string &why);

// The report of `options` (mode Report): checks the folder, walks it with
// `listing` and writes the table to `out`, failures to `err`, and a progress
// line on `err` when `progress` is set (a terminal). Ctrl+C (SIGINT) during
// the walk stops it: nothing is written to `out` and the result is
// ExitInterrupted. A table that `out` does not take whole gives ExitNotWritten,
// with the reason on `err`. The handler of SIGINT is the previous one again afterwards.
int runReport(const ReportOptions &options, std::FILE *out, std::FILE *err,
              platform::DirectoryListing &listing, platform::VolumeSource &volumes, bool progress);

// The text of --help.
std::string usage();

} // namespace vastrel::report
