#include "app/frmMain.h"
#include "platform/LinuxVolumeSource.h"
#include "platform/widgets/QtDialogs.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vastrel"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(VASTREL_VERSION_MAJOR)
                                            .arg(VASTREL_VERSION_MINOR)
                                            .arg(VASTREL_VERSION_PATCH));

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
