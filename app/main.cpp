#include "app/ApplicationInfo.h"
#include "app/DisplayGuard.h"
#include "app/SessionBus.h"
#include "app/frmMain.h"
#include "platform/Environment.h"
#include "platform/LinuxVolumeSource.h"
#include "platform/QtEventPump.h"
#include "platform/ThreadedDirectoryListing.h"
#include "platform/widgets/QtDialogs.h"
#include "report/CommandLine.h"

#include <QApplication>

// The program's one composition root: the real adapters of this machine, for
// the command line and for the window alike.
int main(int argc, char **argv)
{
    const QString version = vastrel::app::productVersion();
    vastrel::platform::ThreadedDirectoryListing listing;
    vastrel::platform::LinuxVolumeSource volumes;
    // --help, --version and --report are answered here, before anything of
    // the window (or a display) is needed.
    if (const auto status =
            vastrel::report::runCommandLine(argc, argv, version.toStdString(), listing, volumes))
        return *status;

    // No session bus is started for the window; a display that cannot be
    // opened ends the program with a word on what to use instead.
    vastrel::app::keepSessionBusUnstarted();
    vastrel::app::DisplayGuard displayGuard;
    QApplication application(argc, argv);
    displayGuard.end();
    vastrel::app::describeApplication(version);

    // The boxes open over the window once it exists.
    vastrel::platform::QtDialogs dialogs;
    vastrel::platform::QtEventPump pump;
    vastrel::platform::LinuxEnvironment environment;
    vastrel::app::frmMain window({dialogs, volumes, listing, pump, environment});
    dialogs.setParentWindow(&window);
    window.Form_Load();
    window.controls().tabMain->setCurrentIndex(0);
    window.show();
    return application.exec();
}
