// The catalogue over the real Linux volume source: canned mount tables through
// libmount with a fake sysfs, and, as root, small disk images and FUSE
// filesystems mounted for real.

#include "analysis/ClusterArithmetic.h"
#include "drives/DriveCatalogue.h"
#include "platform/LinuxVolumeSource.h"
#include "tests/LoopMount.h"
#include "tests/StallingFuse.h"
#include "tests/TempTree.h"
#include "tests/platform/FakeSysfs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <vector>

namespace vastrel::drives {
namespace {

using tests::FakeSysfs;
using tests::LoopMount;
using tests::runCommand;
using tests::TempTree;

TEST(DriveCatalogueLinux, CannedMountInfo)
{
    TempTree tree;
    tree.file("hosts", 0);
    FakeSysfs sysfs(tree);
    sysfs.disk("sda", 8, 0, "0");
    sysfs.partition("sda", "sda2", 8, 2);
    sysfs.disk("sdb", 8, 16, "1");
    sysfs.partition("sdb", "sdb1", 8, 17);
    sysfs.disk("sdc", 8, 32, "0");
    sysfs.partition("sdc", "sdc1", 8, 33);
    sysfs.disk("sdd", 8, 48, "0");
    sysfs.partition("sdd", "sdd1", 8, 49);
    sysfs.disk("sde", 8, 64, "0");
    sysfs.partition("sde", "sde1", 8, 65);
    std::ofstream(tree / "mountinfo")
        << "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
           "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
           "27 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n"
           "30 27 8:17 / /media/user/My\\040Stick rw,nosuid - vfat /dev/sdb1 rw\n"
           "31 27 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
           "32 27 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
           "33 27 0:51 / /tmp rw - tmpfs tmpfs rw\n"
           "34 27 8:2 /srv /srv/bind rw - ext4 /dev/sda2 rw\n"
           "35 27 8:33 / /mnt/data rw - ext4 /dev/sdc1 rw\n"
           "36 27 8:49 / "
        << (tree / "hosts")
        << " rw - ext4 /dev/sdd1 rw\n"
           // FUSE: a source naming a disk does not make one; fuseblk on a disk does.
           "40 27 0:60 / /mnt/fake rw - fuse.evil /dev/sda2 rw\n"
           "41 27 8:65 / /mnt/ntfs rw - fuseblk /dev/sde1 rw\n"
           "42 27 0:61 / /mnt/cloud rw - fuse.sshfs me@host: rw\n"
           // The system's own RAM filesystems.
           "43 22 0:62 / /dev/shm rw - tmpfs tmpfs rw\n"
           "44 27 0:63 / /run/user/1000 rw - tmpfs tmpfs rw\n"
           "45 22 0:64 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n";

    platform::LinuxVolumeSource source(tree / "mountinfo", sysfs.root());
    DriveCatalogue catalogue(source);
    catalogue.read();

    const struct {
        const char *mountPoint;
        DriveType type;
    } expected[] = {
        {"/", DriveType::Fixed},
        {"/mnt/data", DriveType::Fixed},
        {"/mnt/ntfs", DriveType::Fixed},
        {"/media/user/My Stick", DriveType::Removable},
        {"/media/cdrom", DriveType::CdRom},
        {"/mnt/share", DriveType::Remote},
        {"/mnt/cloud", DriveType::Remote},
        {"/tmp", DriveType::RamDisk},
        {"/mnt/fake", DriveType::Unknown},
    };
    const auto &drives = catalogue.drives();
    ASSERT_EQ(drives.size(), std::size(expected));
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].mount.mountPoint, expected[i].mountPoint);
        EXPECT_EQ(drives[i].type, expected[i].type) << expected[i].mountPoint;
        EXPECT_EQ(drives[i].letter, QChar('C' + int(i)));
    }
    // A remote share has no device to read a label from.
    EXPECT_EQ(drives[5].text, "(H:)");
    for (const Drive &drive : drives)
        EXPECT_GT(drive.mount.mountId, 0u) << drive.mount.mountPoint;
}

// FUSE filesystems mounted for real, each with the type its server gives
// itself: a network one is remote, one the program does not know is of
// unknown type, and the desktop's own (gvfs) is left out.
TEST(DriveCatalogueLinux, FuseMountsAreToldByTheTypeTheirServerGives)
{
    if (!tests::runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree; // outlives the mounts
    const struct {
        const char *type;
        std::optional<DriveType> listedAs;
    } cases[] = {
        {"fuse.sshfs", DriveType::Remote},
        {"fuse.vastrel-stall", DriveType::Unknown},
        {"fuse.gvfsd-fuse", std::nullopt},
    };
    std::vector<std::unique_ptr<tests::StallingFuse>> mounts;
    std::vector<std::string> folders;
    for (const auto &c : cases) {
        const std::string name = "mnt" + std::to_string(folders.size());
        tree.dir(name);
        folders.push_back(std::filesystem::canonical(tree / name).string());
        mounts.push_back(std::make_unique<tests::StallingFuse>(
            folders.back(), std::vector<std::string>{"a:1"}, tests::StallingFuse::Stall::Attributes,
            "nothing", c.type));
        if (!mounts.back()->mounted())
            GTEST_SKIP() << mounts.back()->why();
    }

    platform::LinuxVolumeSource source;
    DriveCatalogue catalogue(source);
    catalogue.read();
    const auto &drives = catalogue.drives();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto drive = std::find_if(drives.begin(), drives.end(), [&](const Drive &d) {
            return d.mount.mountPoint == folders[i];
        });
        if (!cases[i].listedAs) {
            EXPECT_EQ(drive, drives.end()) << cases[i].type;
            continue;
        }
        if (drive == drives.end() && drives.size() == 24)
            GTEST_SKIP() << "this machine has more volumes than letters";
        ASSERT_NE(drive, drives.end()) << cases[i].type;
        EXPECT_EQ(drive->type, *cases[i].listedAs) << cases[i].type;
        EXPECT_EQ(drive->mount.fsType, cases[i].type);
    }
}

struct ImageCase {
    const char *name;
    const char *makeCommand; // IMAGE stands for the image file
    const char *labelPart;   // the text before "(X:)"
    std::int64_t clusterBytes = 2048;
    std::uint64_t imageBytes = 16 << 20;
};

void PrintTo(const ImageCase &image, std::ostream *out)
{
    *out << image.name;
}

class MountedImage : public testing::TestWithParam<ImageCase> {};

TEST_P(MountedImage, IsListedWithLabelClusterSizeAndCapacity)
{
    if (!tests::runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree; // outlives the mount
    tree.file("disk.img", GetParam().imageBytes);
    tree.dir("mnt");
    std::string command = GetParam().makeCommand;
    command.replace(command.find("IMAGE"), 5, "'" + (tree / "disk.img") + "'");
    if (!runCommand(command + " >/dev/null 2>&1"))
        GTEST_SKIP() << "cannot make the image: " << command;
    const std::string folder = std::filesystem::canonical(tree / "mnt").string();
    LoopMount mount(tree / "disk.img", folder, true);
    if (!mount.mounted())
        GTEST_SKIP() << "the kernel cannot loop-mount this image";

    platform::LinuxVolumeSource source;
    DriveCatalogue catalogue(source);
    catalogue.read();
    const auto &drives = catalogue.drives();
    const auto drive = std::find_if(drives.begin(), drives.end(),
                                    [&](const Drive &d) { return d.mount.mountPoint == folder; });
    if (drive == drives.end() && drives.size() == 24)
        GTEST_SKIP() << "this machine has more volumes than letters";
    ASSERT_NE(drive, drives.end());

    EXPECT_EQ(drive->text, QString::fromUtf8(GetParam().labelPart) + "(" + drive->letter + ":)");
    EXPECT_EQ(drive->type, DriveType::Fixed);
    EXPECT_EQ(catalogue.driveType(drive->rootPath), DriveType::Fixed);

    struct statvfs volume {};
    ASSERT_EQ(::statvfs(folder.c_str(), &volume), 0);
    const platform::Geometry geometry = catalogue.geometry(drive->rootPath);
    const std::int64_t cluster = GetParam().clusterBytes;
    EXPECT_EQ(geometry.clusterBytes(), cluster);
    EXPECT_EQ(analysis::driveClusterKB(geometry.clusterBytes()), cluster / 1024);
    EXPECT_EQ(geometry.bytesPerSector, 512); // a loop device's logical block size
    EXPECT_EQ(geometry.sectorsPerCluster, cluster / 512);
    EXPECT_EQ(geometry.totalClusters, std::int64_t(volume.f_blocks));
    // The capacity in units of 1,024,000 bytes, nearest (ties to even), from
    // the filesystem's own figures.
    const std::uint64_t bytes = std::uint64_t(volume.f_blocks) * volume.f_frsize;
    std::int64_t expectedMB = std::int64_t(bytes / 1024000);
    const std::uint64_t twiceRest = 2 * (bytes % 1024000);
    if (twiceRest > 1024000 || (twiceRest == 1024000 && expectedMB % 2 != 0))
        ++expectedMB;
    EXPECT_GT(expectedMB, 0);
    EXPECT_EQ(analysis::driveTotalMB(geometry.clusterBytes(), geometry.totalClusters), expectedMB);
}

INSTANTIATE_TEST_SUITE_P(
    Images, MountedImage,
    testing::Values(ImageCase{"Fat", "mkfs.vfat -s 4 -S 512 -n 'WORK DISK' IMAGE", "Work Disk "},
                    ImageCase{"Ext2", "mkfs.ext2 -q -F -b 2048 -L 'WORK DISK' IMAGE", "Work Disk "},
                    ImageCase{"Ext2Unlabelled", "mkfs.ext2 -q -F -b 2048 IMAGE", ""},
                    ImageCase{"Xfs", "mkfs.xfs -q -f -b size=2048 -L 'WORK DISK' IMAGE",
                              "Work Disk ", 2048, 320 << 20},
                    ImageCase{"Btrfs", "mkfs.btrfs -q -f -L 'WORK DISK' IMAGE", "Work Disk ", 4096,
                              128 << 20}),
    [](const testing::TestParamInfo<ImageCase> &info) { return std::string(info.param.name); });

// One btrfs filesystem mounted four times: its top, a subvolume (as a
// distribution mounts /home), a bind of a folder of the subvolume at a
// shorter path, and the top again where a later mount on a folder above
// hides it. The walk of the top does not enter the subvolume, so the
// subvolume's mount is listed as a drive of its own; the bind shows some of
// the subvolume's files and the hidden mount nothing: neither is listed.
// Without mount IDs, the subvolume's own device number tells that its mount
// point still holds it.
TEST(DriveCatalogueLinux, ListsEachMountedBtrfsSubvolumeOnce)
{
    if (!tests::runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree; // outlives the mounts
    tree.file("disk.img", 128 << 20);
    for (const char *folder : {"top", "home", "u", "above", "above/again"})
        tree.dir(folder);
    const std::string image = tree / "disk.img";
    if (!runCommand("mkfs.btrfs -q -f '" + image + "' >/dev/null 2>&1"))
        GTEST_SKIP() << "cannot make a btrfs image";
    const auto path = [&](const char *folder) {
        return std::filesystem::canonical(tree / folder).string();
    };
    const std::string top = path("top"), home = path("home"), bind = path("u");
    const std::string hidden = path("above/again");
    LoopMount topMount(image, top);
    if (!topMount.mounted())
        GTEST_SKIP() << "this kernel cannot loop-mount a btrfs image";
    ASSERT_TRUE(runCommand("btrfs subvolume create '" + top + "/@home' >/dev/null"));
    ASSERT_EQ(::mkdir((top + "/@home/users").c_str(), 0755), 0);
    tests::FolderMount homeMount("-o subvol=@home '" + image + "'", home);
    ASSERT_TRUE(homeMount.mounted());
    tests::FolderMount bindMount(tests::FolderMount::bind(home + "/users"), bind);
    ASSERT_TRUE(bindMount.mounted());
    tests::FolderMount hiddenMount("-o subvolid=5 '" + image + "'", hidden);
    ASSERT_TRUE(hiddenMount.mounted());
    tests::FolderMount above(tests::FolderMount::tmpfs(), path("above"));
    ASSERT_TRUE(above.mounted());

    platform::LinuxVolumeSource source;
    DriveCatalogue catalogue(source);
    catalogue.read();
    std::vector<std::string> listed;
    for (const Drive &drive : catalogue.drives())
        if (drive.mount.fsType == "btrfs" && drive.mount.mountPoint.starts_with(path(".")))
            listed.push_back(drive.mount.mountPoint);
    if (listed.size() < 2 && catalogue.drives().size() == 24)
        GTEST_SKIP() << "this machine has more volumes than letters";
    EXPECT_EQ(listed, (std::vector<std::string>{top, home}));

    const auto entryAt = [&](const std::string &folder) {
        for (const platform::MountEntry &entry : source.mounts())
            if (entry.mountPoint == folder)
                return entry;
        return platform::MountEntry{};
    };
    platform::MountEntry homeEntry = entryAt(home);
    ASSERT_EQ(homeEntry.device, entryAt(top).device); // the table's number is the filesystem's
    struct stat homeFolder {};
    ASSERT_EQ(::stat(home.c_str(), &homeFolder), 0);
    EXPECT_EQ(homeEntry.filesDevice(), homeFolder.st_dev);
    homeEntry.mountId = 0;
    EXPECT_TRUE(source.holds(homeEntry));
    EXPECT_GT(source.geometry(homeEntry).totalClusters, 0);
}

// Without mount IDs (a kernel before 5.8), a look at a mount point cannot
// tell this mount's top from a later mount on a folder above that hides it.
// A filesystem with a device of its own shows that very number at its top,
// so another number there means the mount is hidden. One without (major 0,
// as btrfs) numbers its files otherwise than the table (each btrfs
// subvolume has a number of its own), so what the look finds is taken as
// the number its files report: else every subvolume of such a machine would
// be merged into one drive and none of them could be analysed.
TEST(DriveCatalogueLinux, WithoutMountIdsTheNumberAtAMountPointTellsWhoseTopItShows)
{
    TempTree tree;
    for (const char *folder : {"shown", "hidden", "subvolume"})
        tree.dir(folder);
    struct stat top {};
    ASSERT_EQ(::stat(tree.path().c_str(), &top), 0);
    const std::uint64_t here = top.st_dev;
    // Numbers other than the tree's: a disk's and an anonymous one.
    const std::uint64_t disk = makedev(major(here) == 8 ? 9 : 8, 1);
    const std::uint64_t anonymous = makedev(0, minor(here) + 1);
    const auto line = [&](std::uint64_t device, const std::string &folder, const char *type) {
        return "0 0 " + std::to_string(major(device)) + ":" + std::to_string(minor(device)) +
               " / " + folder + " rw - " + type + " /dev/sdz1 rw\n";
    };
    const auto at = [&](const char *folder) {
        return std::filesystem::canonical(tree / folder).string();
    };
    std::ofstream(tree / "mountinfo")
        << line(here, at("shown"), "ext4") << line(disk, at("hidden"), "ext4")
        << line(anonymous, at("subvolume"), "btrfs")
        << line(anonymous, tree.path() + "/gone", "btrfs");

    platform::LinuxVolumeSource source(tree / "mountinfo", tree / "sys");
    const std::vector<platform::MountEntry> mounts = source.mounts();
    const struct {
        std::uint64_t topDevice;
        bool holds;
    } expected[] = {{here, true}, {0, false}, {here, true}, {0, false}};
    ASSERT_EQ(mounts.size(), std::size(expected));
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        SCOPED_TRACE(mounts[i].mountPoint);
        EXPECT_EQ(mounts[i].mountId, 0u);
        EXPECT_EQ(mounts[i].topDevice, expected[i].topDevice);
        EXPECT_EQ(source.holds(mounts[i]), expected[i].holds);
    }
}

} // namespace
} // namespace vastrel::drives
