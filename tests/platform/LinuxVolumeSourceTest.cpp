#include "platform/LinuxVolumeSource.h"

#include "tests/LoopMount.h"
#include "tests/TempTree.h"
#include "tests/platform/FakeSysfs.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace vastrel::platform {
namespace {

using tests::FakeSysfs;
using tests::FolderMount;
using tests::TempTree;

std::string writeFile(TempTree &tree, const std::string &name, const std::string &text)
{
    std::ofstream(tree / name) << text;
    return tree / name;
}

TEST(LinuxVolumeSource, ReadsMountInfoThroughLibmount)
{
    TempTree tree;
    tree.file("hosts", 0);
    const std::string table =
        "27 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n"
        "30 27 8:17 / /media/user/My\\040Stick rw,nosuid - vfat /dev/sdb1 rw\n"
        "31 27 0:50 / /mnt/share rw - nfs4 server:/export\\040one rw\n"
        "34 27 8:2 /srv/data /srv/bind rw - ext4 /dev/sda2 rw\n"
        "35 27 8:2 /etc/hosts " +
        (tree / "hosts") + " rw - ext4 /dev/sda2 rw\n";
    LinuxVolumeSource source(writeFile(tree, "mountinfo", table));

    const auto mounts = source.mounts();
    ASSERT_EQ(mounts.size(), 5u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].device, makedev(8, 2));
    EXPECT_EQ(mounts[0].mountId, 27u);
    EXPECT_EQ(mounts[1].mountId, 30u);
    EXPECT_EQ(mounts[1].mountPoint, "/media/user/My Stick");
    EXPECT_EQ(mounts[1].source, "/dev/sdb1");
    EXPECT_EQ(mounts[1].fsType, "vfat");
    EXPECT_EQ(mounts[1].device, makedev(8, 17));
    EXPECT_EQ(mounts[2].source, "server:/export one");
    EXPECT_EQ(mounts[2].device, makedev(0, 50));
    EXPECT_EQ(mounts[3].root, "/srv/data");
    EXPECT_EQ(mounts[3].mountPoint, "/srv/bind");
    // Only a mount point known to be a file is marked; an absent one is not.
    EXPECT_FALSE(mounts[4].directory);
    EXPECT_TRUE(mounts[1].directory);
}

TEST(LinuxVolumeSource, UnreadableTableGivesNoMounts)
{
    TempTree tree;
    EXPECT_TRUE(LinuxVolumeSource(tree / "missing").mounts().empty());
}

TEST(LinuxVolumeSource, RemovableFlagComesFromTheWholeDisk)
{
    TempTree tree;
    FakeSysfs sysfs(tree);
    sysfs.disk("sda", 8, 0, "0");
    sysfs.partition("sda", "sda2", 8, 2);
    sysfs.disk("sdb", 8, 16, "1");
    sysfs.partition("sdb", "sdb1", 8, 17);
    LinuxVolumeSource source(tree / "none", sysfs.root());

    struct Case {
        std::uint64_t device;
        std::string source;
        bool removable;
    };
    const Case cases[] = {
        {makedev(8, 2), "/dev/sda2", false},  // partition of a fixed disk
        {makedev(8, 17), "/dev/sdb1", true},  // partition of a stick
        {makedev(8, 16), "/dev/sdb", true},   // the stick itself, unpartitioned
        {makedev(8, 99), "/dev/sdz", false},  // not in sysfs
        {makedev(0, 50), "server:/x", false}, // no block device at all
    };
    for (const auto &c : cases) {
        MountEntry mount;
        mount.device = c.device;
        mount.source = c.source;
        EXPECT_EQ(source.removable(mount), c.removable) << c.source;
    }
}

// A block device is told by the kernel's device number; the source's name
// counts only for filesystems with anonymous numbers that are not FUSE.
TEST(LinuxVolumeSource, BlockDevicesAreToldByTheirNumberNotTheSourcesName)
{
    TempTree tree;
    // A device node of our own (root only), standing for the disk of a
    // filesystem with an anonymous number, such as btrfs.
    const std::string node = tree / "disk";
    const bool haveNode = ::mknod(node.c_str(), S_IFBLK | 0600, makedev(7, 200)) == 0;

    struct Case {
        std::uint64_t device;
        const char *fsType;
        std::string source;
        bool block;
        bool needsNode;
    };
    const Case cases[] = {
        {makedev(8, 2), "ext4", "/dev/sda2", true, false},
        {makedev(8, 65), "fuseblk", "anything at all", true, false},
        {makedev(0, 50), "fuse.evil", "/dev/sda2", false, false},
        {makedev(0, 50), "fuse", node, false, true},
        {makedev(0, 50), "fuseblk", node, false, true},
        {makedev(0, 51), "btrfs", node, true, true},
        {makedev(0, 52), "tmpfs", "tmpfs", false, false},
        {makedev(0, 53), "btrfs", "/dev/null", false, false}, // a character device
        {0, "ext4", node, true, true},                        // an mtab-style table
    };
    LinuxVolumeSource source(tree / "none");
    for (const Case &c : cases) {
        if (c.needsNode && !haveNode)
            continue;
        MountEntry mount;
        mount.device = c.device;
        mount.fsType = c.fsType;
        mount.source = c.source;
        EXPECT_EQ(source.blockDevice(mount), c.block) << c.fsType << " from " << c.source;
        if (!c.block) {
            EXPECT_EQ(source.label(mount), std::nullopt) << c.fsType << " from " << c.source;
        }
    }
}

TEST(LinuxVolumeSource, NonBlockSourcesHaveNoReadableLabel)
{
    LinuxVolumeSource source;
    for (const char *name : {"tmpfs", "server:/export", "/etc/hostname", "/dev/null", ""}) {
        MountEntry mount;
        mount.source = name;
        EXPECT_EQ(source.label(mount), std::nullopt) << name;
    }
}

TEST(LinuxVolumeSource, FailedGeometryRequestLeavesZeros)
{
    TempTree tree;
    MountEntry missing;
    missing.mountPoint = tree / "no/such/folder";
    const Geometry geometry = LinuxVolumeSource().geometry(missing);
    EXPECT_EQ(geometry.sectorsPerCluster, 0);
    EXPECT_EQ(geometry.bytesPerSector, 0);
    EXPECT_EQ(geometry.freeClusters, 0);
    EXPECT_EQ(geometry.totalClusters, 0);
}

// The temporary folder's own filesystem, with the sector size that a fake
// sysfs reports for its device: the cluster size stays exact in every case.
TEST(LinuxVolumeSource, GeometrySplitsTheClusterIntoSectors)
{
    TempTree tree;
    struct stat status {};
    struct statvfs volume {};
    ASSERT_EQ(::stat(tree.path().c_str(), &status), 0);
    ASSERT_EQ(::statvfs(tree.path().c_str(), &volume), 0);
    const auto cluster = std::int64_t(volume.f_frsize);
    if (major(status.st_dev) == 0 || cluster < 1024 || cluster % 512 != 0)
        GTEST_SKIP() << "the temporary folder is not on a plain block device";

    struct Case {
        std::string sectorText;
        std::int64_t bytesPerSector;
    };
    const Case cases[] = {
        {"512", 512},
        {std::to_string(cluster), cluster},
        {std::to_string(cluster * 2), cluster}, // sector larger than the cluster
        {"garbage", 512},                       // unreadable size: the usual sector
    };
    // The folder is no mount's top; its device alone identifies it.
    MountEntry mount;
    mount.mountPoint = tree.path();
    mount.device = status.st_dev;
    int round = 0;
    for (const auto &c : cases) {
        TempTree sysTree;
        FakeSysfs sysfs(sysTree);
        sysfs.disk("disk" + std::to_string(round++), major(status.st_dev), minor(status.st_dev),
                   "0", c.sectorText);
        const Geometry geometry = LinuxVolumeSource(tree / "none", sysfs.root()).geometry(mount);
        EXPECT_EQ(geometry.bytesPerSector, c.bytesPerSector) << c.sectorText;
        EXPECT_EQ(geometry.sectorsPerCluster, cluster / c.bytesPerSector) << c.sectorText;
        EXPECT_EQ(geometry.clusterBytes(), cluster);
        EXPECT_EQ(geometry.totalClusters, std::int64_t(volume.f_blocks));
        EXPECT_GT(geometry.freeClusters, 0);
    }
}

// The last entry of the running system's mount table on `folder`.
MountEntry entryAt(LinuxVolumeSource &source, const std::string &folder)
{
    MountEntry found;
    for (const MountEntry &mount : source.mounts())
        if (mount.mountPoint == folder)
            found = mount;
    return found;
}

// A tmpfs as the catalogue read it, then hidden under a tmpfs mounted on the
// folder above, then unmounted: only while its folder shows it does the
// source report it there and give its geometry (root only).
TEST(LinuxVolumeSource, AMountPointHoldsItsMountUntilHiddenOrUnmounted)
{
    if (!tests::runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    tree.dir("outer");
    tree.dir("outer/mnt");
    const std::string outerFolder = std::filesystem::canonical(tree / "outer").string();
    const std::string folder = outerFolder + "/mnt";
    FolderMount inner(FolderMount::tmpfs(), folder);
    if (!inner.mounted())
        GTEST_SKIP() << "this kernel cannot mount a tmpfs here";
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);

    LinuxVolumeSource source;
    const MountEntry mount = entryAt(source, folder);
    ASSERT_EQ(mount.fsType, "tmpfs");
    EXPECT_TRUE(source.holds(mount));
    const Geometry shown = source.geometry(mount);
    EXPECT_EQ(shown.clusterBytes(), ::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(shown.totalClusters * shown.clusterBytes(), 16 << 20);

    // A folder inside the mount is not its top, whatever its mount ID.
    MountEntry inside = mount;
    inside.mountPoint = folder + "/sub";
    EXPECT_FALSE(source.holds(inside));

    FolderMount outer(FolderMount::tmpfs(), outerFolder);
    ASSERT_TRUE(outer.mounted());
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0); // the same path, on the other tmpfs
    EXPECT_FALSE(source.holds(mount));
    EXPECT_EQ(source.geometry(mount).totalClusters, 0);
    EXPECT_EQ(source.geometry(mount).clusterBytes(), 0);

    ASSERT_TRUE(outer.unmount());
    EXPECT_TRUE(source.holds(mount));
    ASSERT_TRUE(inner.unmount());
    EXPECT_FALSE(source.holds(mount));
    EXPECT_EQ(source.geometry(mount).totalClusters, 0);
}

// A bind mount of a folder of the same filesystem: once it is gone, its
// folder has the very device it had, and only the mount ID tells (root only).
TEST(LinuxVolumeSource, TheMountIdTellsABindMountFromItsBareFolder)
{
    if (!tests::runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    tree.dir("source");
    tree.dir("mnt");
    const std::string folder = std::filesystem::canonical(tree / "mnt").string();
    FolderMount bind(FolderMount::bind(tree / "source"), folder);
    if (!bind.mounted())
        GTEST_SKIP() << "this kernel cannot bind-mount here";

    LinuxVolumeSource source;
    const MountEntry mount = entryAt(source, folder);
    ASSERT_NE(mount.mountId, 0u);
    EXPECT_TRUE(source.holds(mount));
    ASSERT_TRUE(bind.unmount());
    struct stat bare {};
    ASSERT_EQ(::stat(folder.c_str(), &bare), 0);
    ASSERT_EQ(bare.st_dev, mount.device);
    EXPECT_FALSE(source.holds(mount));
    EXPECT_EQ(source.geometry(mount).totalClusters, 0);
}

} // namespace
} // namespace vastrel::platform
