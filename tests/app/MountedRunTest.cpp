// Whole runs over real small filesystems whose cluster size the test chose:
// ext4 with 1 KB blocks and FAT with 2 KB clusters, loop-mounted (root only).

#include "RunFixture.h"
#include "platform/LinuxVolumeSource.h"
#include "tests/LoopMount.h"
#include "views/frmInfo.h"

#include <filesystem>

namespace vastrel::tests {
namespace {

struct ImageCase {
    const char *name;
    const char *makeCommand; // IMAGE stands for the image file
    std::int64_t clusterBytes;
    const char *ownFolder; // a folder the filesystem makes by itself, or nullptr
};

class MountedRun : public RunFixture, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(MountedRun, CountsTheSlackOfFilesWhoseSizesTheTestChose)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    const ImageCase &image = GetParam();
    tree.file("disk.img", 16 << 20);
    tree.dir("mnt");
    std::string command = image.makeCommand;
    command.replace(command.find("IMAGE"), 5, "'" + (tree / "disk.img") + "'");
    if (!runCommand(command + " >/dev/null 2>&1"))
        GTEST_SKIP() << "cannot make the image: " << command;
    const std::string folder = std::filesystem::canonical(tree / "mnt").string();
    LoopMount mount(tree / "disk.img", folder);
    if (!mount.mounted())
        GTEST_SKIP() << "this kernel cannot loop-mount the " << image.name << " image";

    const platform::Geometry geometry = platform::LinuxVolumeSource().geometry(folder);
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
    EXPECT_EQ(window->runState().DriveClusterBytes, cluster);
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

INSTANTIATE_TEST_SUITE_P(Images, MountedRun,
                         ::testing::Values(ImageCase{"Ext4OneKilobyteBlocks",
                                                     "mkfs.ext4 -q -F -b 1024 IMAGE", 1024,
                                                     "lost+found"},
                                           ImageCase{"FatTwoKilobyteClusters",
                                                     "mkfs.vfat -s 4 -S 512 IMAGE", 2048, nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vastrel::tests
