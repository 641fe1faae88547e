#include "app/DarkPalette.h"
#include "app/DriveListWidget.h"
#include "app/frmMain.h"
#include "platform/Environment.h"
#include "platform/QtEventPump.h"
#include "platform/ThreadedDirectoryListing.h"
#include "platform/widgets/QtDialogs.h"
#include "views/DirectoryTreeView.h"
#include "views/frmInfo.h"
#include "views/model/DirectoryTreeModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>

// Renders the real window after a finished run on a small sample disk, one PNG
// file per tab and one of the File Info window: vastrel_screenshots OUTPUT_FOLDER.
// The sample disk is a folder made for the occasion and shown as drive D:
// beside "/" as C: and a CD drive; nothing else of the machine is read.

namespace {

using vastrel::platform::Geometry;
using vastrel::platform::MountEntry;

// The machine of the pictures: "/" as C:, the sample folder as D:, a CD.
class SampleVolumes final : public vastrel::platform::VolumeSource {
public:
    explicit SampleVolumes(std::string sampleFolder) : m_sample(std::move(sampleFolder)) {}

    std::vector<MountEntry> mounts() override
    {
        return {{"/dev/sda2", "/", "ext4", "/", 1, true},
                {"/dev/sdb1", m_sample, "ext4", "/", 2, true},
                {"/dev/sr0", "/media/cdrom", "iso9660", "/", 3, true}};
    }
    bool blockDevice(const MountEntry &mount) override
    {
        return mount.source.rfind("/dev/", 0) == 0;
    }
    bool removable(const MountEntry &) override { return false; }
    std::optional<std::string> label(const MountEntry &mount) override
    {
        if (mount.mountPoint == "/")
            return "SYSTEM";
        if (mount.mountPoint == m_sample)
            return "SAMPLES";
        return "PHOTOS";
    }
    bool holds(const MountEntry &) override { return true; }
    Geometry geometry(const MountEntry &mount) override
    {
        Geometry geometry;
        geometry.bytesPerSector = 512;
        geometry.sectorsPerCluster = 8; // 4 KB clusters
        geometry.totalClusters = mount.mountPoint == "/" ? 61035156 : 2048000;
        geometry.freeClusters = geometry.totalClusters / 3;
        return geometry;
    }

private:
    std::string m_sample;
};

// A small disk's worth of folders and files (sparse: no data is written).
bool makeSampleDisk(const QDir &top)
{
    const struct {
        const char *path;
        qint64 size; // -1 for a folder
    } entries[] = {
        {"Documents", -1},
        {"Documents/Annual Report 2024.odt", 48213},
        {"Documents/budget.ods", 19877},
        {"Documents/notes.txt", 1203},
        {"Documents/Letters", -1},
        {"Documents/Letters/to the bank.txt", 2210},
        {"Documents/Letters/thanks.txt", 731},
        {"Music", -1},
        {"Music/track01.ogg", 4567890},
        {"Music/track02.ogg", 5123456},
        {"Photos", -1},
        {"Photos/beach.jpg", 3456789},
        {"Photos/sunset.jpg", 2987654},
        {"Photos/thumbs", -1},
        {"Photos/thumbs/beach.png", 12345},
        {"Photos/thumbs/sunset.png", 11002},
        {"Projects", -1},
        {"Projects/main.cpp", 1540},
        {"Projects/README", 3072},
        {"Projects/build.log", 65536},
        {"setup.iso", 734003200},
    };
    for (const auto &entry : entries) {
        const QString path = top.filePath(QString::fromUtf8(entry.path));
        if (entry.size < 0) {
            if (!top.mkpath(path))
                return false;
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(entry.size))
            return false;
    }
    // Many small files, where the cluster size shows most.
    if (!top.mkpath(QStringLiteral("Projects/src")))
        return false;
    for (int i = 0; i < 400; ++i) {
        QFile file(top.filePath(
            QStringLiteral("Projects/src/unit%1.cpp").arg(i, 3, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(i) * 7919 % 20000 + 1))
            return false;
    }
    return true;
}

bool save(const QPixmap &picture, const QDir &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    if (!picture.save(path)) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    QTextStream(stdout) << path << "\n";
    return true;
}

// Runs the window over the sample disk and saves each tab and the File Info
// window, each name ending in `suffix` before ".png".
bool shoot(const QDir &folder, const std::string &samplePath, const QString &suffix)
{
    vastrel::platform::QtDialogs dialogs;
    SampleVolumes volumes(samplePath);
    vastrel::platform::ThreadedDirectoryListing listing;
    vastrel::platform::QtEventPump pump;
    vastrel::platform::LinuxEnvironment environment;
    vastrel::app::frmMain window({dialogs, volumes, listing, pump, environment});
    window.Form_Load();
    window.show();
    QApplication::processEvents();

    // A whole run on D:, the tree opening as it grows.
    const vastrel::app::MainControls &c = window.controls();
    c.listDrives->selectPosition(2);
    window.listDrives_Click();
    c.chkAutoExpand->setChecked(true);
    window.cmdGo_Click();
    QApplication::processEvents();

    // The tree from its top, the many small sources folded away, the file
    // File Info will show selected.
    vastrel::views::DirectoryTreeModel &tree = window.treeModel();
    const auto nodeNamed = [&tree](const QString &name) {
        for (vastrel::analysis::NodeId node = 0; node < tree.tree().nodeCount(); ++node) {
            if (tree.name(node) == name)
                return tree.indexOf(node);
        }
        return QModelIndex();
    };
    c.treeFiles->collapse(nodeNamed(QStringLiteral("src")));
    c.treeFiles->setCurrentIndex(nodeNamed(QStringLiteral("Annual Report 2024.odt")));
    c.treeFiles->scrollToTop();

    const char *names[] = {"1-drive-info", "2-drive-listing", "3-options", "4-about"};
    for (int tab = 0; tab < c.tabMain->count(); ++tab) {
        c.tabMain->setCurrentIndex(tab);
        QApplication::processEvents();
        if (!save(window.grab(), folder, QLatin1String(names[tab]) + suffix + ".png"))
            return false;
    }

    // File Info of the selected file, as a double-click shows it.
    window.treeFiles_DblClick();
    QApplication::processEvents();
    return window.fileInfo() &&
           save(window.fileInfo()->grab(), folder, "5-file-info" + suffix + ".png");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: vastrel_screenshots OUTPUT_FOLDER\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir sample;
    if (!folder.mkpath(QStringLiteral(".")) || !sample.isValid() ||
        !makeSampleDisk(QDir(sample.path()))) {
        err << "cannot make " << folder.path() << " or the sample disk\n";
        return 1;
    }
    const std::string samplePath = QDir(sample.path()).canonicalPath().toStdString();

    // The desktop's own palette first, then the dark one.
    if (!shoot(folder, samplePath, QString()))
        return 1;
    QApplication::setPalette(vastrel::app::darkPalette());
    return shoot(folder, samplePath, QStringLiteral("-dark")) ? 0 : 1;
}
