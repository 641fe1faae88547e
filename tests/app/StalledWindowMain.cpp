// The window as the program runs it, with its real exit, on a machine whose
// second fixed disk D: is the folder given as the only argument: it analyses
// D: at once. StalledExitTest runs it over a disk that stops answering and
// ends it with a signal, as a user would with Ctrl+C or kill.

#include "app/DriveListWidget.h"
#include "app/frmMain.h"
#include "platform/Environment.h"
#include "platform/QtEventPump.h"
#include "platform/ThreadedDirectoryListing.h"
#include "tests/doubles/FakeVolumes.h"
#include "tests/doubles/ScriptedDialogs.h"

#include <QApplication>
#include <QTimer>

namespace {

vastrel::platform::Geometry disk(std::int64_t clusterBytes, std::int64_t clusters)
{
    vastrel::platform::Geometry geometry;
    geometry.bytesPerSector = 512;
    geometry.sectorsPerCluster = clusterBytes / 512;
    geometry.totalClusters = clusters;
    geometry.freeClusters = clusters / 2;
    return geometry;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const std::string top = argv[1];
    QApplication application(argc, argv);
    vastrel::tests::FakeVolumes volumes;
    volumes.add("/dev/sda2", "/", "ext4", "SYSTEM").geometry = disk(32768, 100000);
    volumes.add("/dev/sdb1", top, "ext4", "SAMPLES").geometry = disk(4096, 2048000);
    vastrel::tests::ScriptedDialogs dialogs;
    vastrel::platform::ThreadedDirectoryListing listing;
    vastrel::platform::QtEventPump pump;
    vastrel::platform::LinuxEnvironment environment;
    vastrel::app::frmMain window({dialogs, volumes, listing, pump, environment});
    window.Form_Load();
    window.show();
    window.controls().listDrives->selectPosition(2);
    window.listDrives_Click();
    QTimer::singleShot(0, &window, [&window] { window.cmdGo_Click(); });
    return application.exec();
}
