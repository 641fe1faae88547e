#include "app/ApplicationInfo.h"
#include "app/frmMain.h"
#include "platform/LinuxVolumeSource.h"
#include "platform/widgets/QtDialogs.h"
#include "report/CommandLine.h"

#include <QApplication>

int main(int argc, char **argv)
{
    const QString version = vastrel::app::productVersion();
    // --help, --version and --report are answered here, before anything of
    // the window (or a display) is needed.
    if (const auto status = vastrel::report::runCommandLine(argc, argv, version.toStdString()))
        return *status;

    QApplication application(argc, argv);
    vastrel::app::describeApplication(version);

    // The boxes open over the window once it exists.
    vastrel::platform::QtDialogs dialogs;
    vastrel::platform::LinuxVolumeSource volumes;
    vastrel::app::frmMain window({dialogs, volumes});
    dialogs.setParentWindow(&window);
    window.Form_Load();
    window.controls().tabMain->setCurrentIndex(0);
    window.show();
    return application.exec();
}
