#include "app/frmMain.h"
#include "platform/LinuxVolumeSource.h"
#include "platform/widgets/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTextStream>

// Renders the real window, loaded with this machine's volumes, one PNG file per
// tab: vastrel_screenshots OUTPUT_FOLDER. A message box during start-up (no
// fixed disk) is answered by whoever sees it, so run it where none is expected
// or under a display.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: vastrel_screenshots OUTPUT_FOLDER\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        err << "cannot make " << folder.path() << "\n";
        return 1;
    }

    vastrel::platform::QtDialogs dialogs;
    vastrel::platform::LinuxVolumeSource volumes;
    vastrel::app::frmMain window({dialogs, volumes});
    window.Form_Load();
    window.show();
    QApplication::processEvents();

    const char *names[] = {"1-drive-info.png", "2-drive-listing.png", "3-options.png",
                           "4-about.png"};
    QTabWidget *tabs = window.controls().tabMain;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        const QString path = folder.filePath(QString::fromLatin1(names[tab]));
        if (!window.grab().save(path)) {
            err << "cannot write " << path << "\n";
            return 1;
        }
        QTextStream(stdout) << path << "\n";
    }
    return 0;
}
