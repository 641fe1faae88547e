// Whole runs over real small filesystems whose cluster size the test chose:
// ext4 with 1 KB blocks, FAT and XFS with 2 KB and btrfs with 4 KB,
// loop-mounted (root only);
// and a volume that is gone from its drive letter when Analyze is pressed.

#include "RunFixture.h"
#include "platform/LinuxVolumeSource.h"
#include "tests/LoopMount.h"
#include "views/frmInfo.h"

#include <filesystem>
#include <fstream>

namespace vastrel::tests {
namespace {

struct ImageCase {
    const char *name;
    const char *makeCommand; // IMAGE stands for the image file
    std::int64_t clusterBytes;
    const char *ownFolder; // a folder the filesystem makes by itself, or nullptr
    std::uint64_t imageBytes = 16 << 20;
};

class CannedRun : public RunFixture {};

class MountedRun : public RunFixture, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(MountedRun, CountsTheSlackOfFilesWhoseSizesTheTestChose)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    const ImageCase &image = GetParam();
    tree.file("disk.img", image.imageBytes);
    tree.dir("mnt");
    std::string command = image.makeCommand;
    command.replace(command.find("IMAGE"), 5, "'" + (tree / "disk.img") + "'");
    if (!runCommand(command + " >/dev/null 2>&1"))
        GTEST_SKIP() << "cannot make the image: " << command;
    const std::string folder = std::filesystem::canonical(tree / "mnt").string();
    LoopMount mount(tree / "disk.img", folder);
    if (!mount.mounted())
        GTEST_SKIP() << "this kernel cannot loop-mount the " << image.name << " image";

    platform::LinuxVolumeSource volumes;
    platform::Geometry geometry;
    for (const platform::MountEntry &entry : volumes.mounts())
        if (entry.mountPoint == folder)
            geometry = volumes.geometry(entry);
    ASSERT_EQ(geometry.clusterBytes(), image.clusterBytes);
    machineOn(folder, geometry);
    if (image.ownFolder)
        existing(image.ownFolder, 0);
    // Sizes around the cluster size c: 1 byte, c, c + 1, 1500, 3000 and empty.
    const std::int64_t cluster = image.clusterBytes;
    file("one.txt", 1);
    file("exact.bin", cluster);
    dir("sub");
    file("sub/over.bin", cluster + 1);
    file("sub/mid.txt", 1500);
    dir("sub/deeper");
    file("sub/deeper/three.dat", 3000);
    file("sub/deeper/empty", 0);
    ::sync();

    loadOnTree();
    EXPECT_EQ(window->runState().driveClusterBytes(), cluster);
    clickGo();
    EXPECT_TRUE(dialogs.shown.empty());
    expectIdle();
    const std::int64_t totalMB = roundedQuotient(cluster * geometry.totalClusters, 1024000);
    expectFigures(expectedAll(), totalMB);
    for (int i = 0; i < 6; ++i) {
        const QString key = c().listInfo->topLevelItem(i)->text(0);
        EXPECT_EQ(c().listInfo->isDimmed(key), (std::int64_t{2048} << i) != cluster)
            << key.toStdString();
    }

    // The tree and File Info use the volume's own cluster size.
    const std::int64_t wasteOfMid = (1500 + cluster - 1) / cluster * cluster - 1500;
    const views::DirectoryTreeModel &model = window->treeModel();
    EXPECT_EQ(
        model.text(nodeAt("one.txt")),
        QStringLiteral("one.txt     (0.0K / %1K)").arg(double(cluster - 1) / 1024, 0, 'f', 1));
    EXPECT_EQ(model.text(nodeAt("exact.bin")),
              QStringLiteral("exact.bin     (%1K / 0.0K)").arg(double(cluster) / 1024, 0, 'f', 1));
    c().treeFiles->setCurrentIndex(model.indexOf(nodeAt("sub/mid.txt")));
    window->treeFiles_DblClick();
    const std::int64_t clusters = (1500 + cluster - 1) / cluster;
    EXPECT_EQ(window->fileInfo()->txtUsed()->text(),
              QStringLiteral("%1 @ %2 bytes").arg(clusters).arg(clusters * cluster));
    EXPECT_EQ(window->fileInfo()->txtWasted()->text(), QStringLiteral("%1 bytes").arg(wasteOfMid));
    EXPECT_EQ(window->fileInfo()->txtPath()->text(), "D:\\sub\\");
    EXPECT_TRUE(dialogs.shown.empty());
    testers.clear();
    window.reset(); // nothing of the volume stays open when it is unmounted
}

INSTANTIATE_TEST_SUITE_P(
    Images, MountedRun,
    ::testing::Values(
        ImageCase{"Ext4OneKilobyteBlocks", "mkfs.ext4 -q -F -b 1024 IMAGE", 1024, "lost+found"},
        ImageCase{"FatTwoKilobyteClusters", "mkfs.vfat -s 4 -S 512 IMAGE", 2048, nullptr},
        ImageCase{"XfsTwoKilobyteBlocks", "mkfs.xfs -q -f -b size=2048 IMAGE", 2048, nullptr,
                  320 << 20},
        ImageCase{"BtrfsFourKilobyteBlocks", "mkfs.btrfs -q -f IMAGE", 4096, nullptr, 128 << 20}),
    [](const auto &info) { return std::string(info.param.name); });

// The same without root, on a canned machine: D: gone from its mount point
// after start-up is not walked, although its folder is full of files.
TEST_F(CannedRun, AVolumeGoneSinceStartUpIsNotWalked)
{
    sampleTree();
    machineOnTree();
    loadOnTree();
    volumes.volumes[1].present = false;
    clickGo();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(status(), "Drive D: is no longer available.");
    EXPECT_EQ(window->runState().fileCount(), 0);
    EXPECT_EQ(c().txtSize->text(), "0.0 MB");
    EXPECT_EQ(tableColumn(2), QStringList(6, QStringLiteral("0.00 MB")));
    EXPECT_EQ(window->treeModel().tree().nodeCount(), 1u);

    // Back at its place, it is walked again and the status is "Ready.".
    volumes.volumes[1].present = true;
    clickGo();
    expectIdle();
    expectFigures(expectedAll());
}

struct GoneCase {
    const char *name;
    bool hiddenFromAbove; // else unmounted
};

class VolumeGone : public RunFixture, public ::testing::WithParamInterface<GoneCase> {};

// A volume listed at start-up, then unmounted, or hidden by a tmpfs mounted on
// the folder above it: its bare folder, or the other filesystem's, is not the
// drive's data. Analyze counts nothing and says so; the geometry reads zeros.
TEST_P(VolumeGone, AnalyzeCountsNothingAndSaysTheDriveIsNoLongerAvailable)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    tree.file("disk.img", 16 << 20);
    tree.dir("outer");
    tree.dir("outer/mnt");
    if (!runCommand("mkfs.ext2 -q -F -b 2048 '" + (tree / "disk.img") + "' >/dev/null 2>&1"))
        GTEST_SKIP() << "cannot make an ext2 image";
    const std::string outer = std::filesystem::canonical(tree / "outer").string();
    const std::string folder = outer + "/mnt";
    LoopMount mount(tree / "disk.img", folder);
    if (!mount.mounted())
        GTEST_SKIP() << "this kernel cannot loop-mount an ext2 image";
    std::ofstream(folder + "/data.bin") << "some data";

    platform::LinuxVolumeSource machine;
    volumeSource = &machine;
    load();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto &drives = window->catalogue().drives();
    const auto drive = std::find_if(drives.begin(), drives.end(), [&](const drives::Drive &d) {
        return d.mount.mountPoint == folder;
    });
    if (drive == drives.end() && drives.size() == 24)
        GTEST_SKIP() << "this machine has more volumes than letters";
    ASSERT_NE(drive, drives.end());
    const int position = int(drive - drives.begin()) + 1;
    const QString letter = drive->rootPath.left(2);

    // Still there: a run counts lost+found and data.bin.
    clickDrive(position);
    ASSERT_EQ(window->selectedDrive(), position);
    EXPECT_NE(c().txtTotalSpace->text(), "0 MB");
    clickGo();
    EXPECT_EQ(c().txtNumFiles->text(), "2");
    EXPECT_EQ(status(), "Ready.");

    // Gone: a stray file in whatever the folder shows now is not counted.
    FolderMount above(FolderMount::tmpfs(), outer, GetParam().hiddenFromAbove);
    if (GetParam().hiddenFromAbove) {
        ASSERT_TRUE(above.mounted());
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    } else {
        ASSERT_TRUE(mount.unmount());
    }
    std::ofstream(folder + "/stray.txt") << "not the drive's";
    clickGo();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(status(), "Drive " + letter + " is no longer available.");
    EXPECT_EQ(c().txtNumFiles->text(), "0");
    EXPECT_EQ(window->runState().fileCount(), 0);
    EXPECT_EQ(c().txtSize->text(), "0.0 MB");
    EXPECT_EQ(window->treeModel().tree().nodeCount(), 1u);
    EXPECT_EQ(c().cmdGo->text(), "&Analyze");

    // Selected again, its geometry request fails: zeros.
    clickDrive(1);
    clickDrive(position);
    EXPECT_EQ(c().txtTotalSpace->text(), "0 MB");
    EXPECT_EQ(window->runState().driveClusterBytes(), 0);
    EXPECT_TRUE(dialogs.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, VolumeGone,
                         ::testing::Values(GoneCase{"Unmounted", false},
                                           GoneCase{"HiddenByAMountAbove", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vastrel::tests
