/*
 * Checks that DriveCatalogue turns a machine's mount table, faked by FakeVolumes, into a lettered
 * drive list. Each test adds mounts through mount(), sets labels, removability or geometry on the
 * fake volumes, then builds a catalogue over the machine and calls read(). expectDrives() compares
 * the result row by row, and other expectations probe driveType(), hasFixedDisk(), geometry() and
 * holds(). The cases cover which mounts are left out, how each is typed, which mount stands for a
 * filesystem seen several times, the C: to Z: letter limit, and the text helpers properCase,
 * driveText, typeName and pictureKey.
 */
#include "drives/DriveCatalogue.h"

#include "analysis/ClusterArithmetic.h"
#include "tests/doubles/FakeVolumes.h"

#include <gtest/gtest.h>

namespace vastrel::drives {
namespace {

using platform::Geometry;
using platform::MountEntry;

using tests::FakeVolumes;

// Adds to `machine` a mount of `source` on `mountPoint` that shows `root` of
// a filesystem whose device number is `device` (0: the table does not say).
FakeVolumes::Volume &mount(FakeVolumes &machine, std::string source, std::string mountPoint,
                           std::string fsType, std::uint64_t device, std::string root = "/",
                           bool directory = true)
{
    // The reference from add() is kept so the mount entry's fields can be set, and it is returned
    // so a caller can set more, as the btrfs cases do with `.mount.topDevice`.
    FakeVolumes::Volume &volume =
        machine.add(std::move(source), std::move(mountPoint), std::move(fsType));
    volume.mount.device = device;
    volume.mount.root = std::move(root);
    // false models a single file bound over a path, as in the container's resolv.conf and
    // hostname, which the container test expects to stay off the list.
    volume.mount.directory = directory;
    return volume;
}

// One row per drive in list order; an empty typeName stands for a drive with no type, and
// mountPoint also labels the trace of a failing row.
struct Expected {
    const char *text;
    const char *typeName;
    const char *mountPoint;
};

// Checks the whole list: letters from C: on without gaps, keys, texts, types, dimming.
void expectDrives(const DriveCatalogue &catalogue, const std::vector<Expected> &expected)
{
    const auto &drives = catalogue.drives();
    ASSERT_EQ(drives.size(), expected.size());
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const Drive &drive = drives[i];
        // Letters follow position alone: row 0 is C:, row 9 is L:, so any gap or reordering in the
        // list fails here.
        const QChar letter('C' + int(i));
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ(drive.letter, letter);
        EXPECT_EQ(drive.rootPath, QString(letter) + ":\\");
        EXPECT_EQ(drive.text, QString::fromUtf8(expected[i].text));
        EXPECT_EQ(drive.typeName, QString::fromUtf8(expected[i].typeName));
        EXPECT_EQ(drive.mount.mountPoint, expected[i].mountPoint);
        // A drive is dimmed exactly when it is not a hard disk, so Floppy, CD-ROM, Net Drive,
        // RAMDisk and untyped drives all must be.
        EXPECT_EQ(drive.dimmed(), drive.typeName != "Hard Disk");
        // Looking a drive up by its own root path must give back the type stored on it.
        EXPECT_EQ(catalogue.driveType(drive.rootPath), drive.type);
    }
}

// Expected order: hard disks (/, /boot/efi, /home, /mnt/backup) in table order, then removable,
// CD, network and RAM drives. System pseudo-filesystems, the squashfs loop, gvfsd-fuse and the
// /srv/data bind are all absent.
TEST(DriveCatalogue, DesktopMachine)
{
    FakeVolumes machine;
    mount(machine, "sysfs", "/sys", "sysfs", 20);
    mount(machine, "proc", "/proc", "proc", 21);
    mount(machine, "udev", "/dev", "devtmpfs", 22);
    mount(machine, "devpts", "/dev/pts", "devpts", 23);
    mount(machine, "tmpfs", "/run", "tmpfs", 24);
    mount(machine, "/dev/sda2", "/", "ext4", 0x802);
    mount(machine, "cgroup2", "/sys/fs/cgroup", "cgroup2", 26);
    mount(machine, "tmpfs", "/dev/shm", "tmpfs", 27);
    mount(machine, "/dev/sda1", "/boot/efi", "vfat", 0x801);
    mount(machine, "/dev/loop3", "/snap/core/123", "squashfs", 0x703);
    mount(machine, "/dev/sda3", "/home", "ext4", 0x803);
    mount(machine, "/dev/sdb1", "/media/user/My Stick", "vfat", 0x811);
    mount(machine, "/dev/sr0", "/media/user/UBUNTU", "iso9660", 0xb00);
    mount(machine, "server:/export", "/mnt/share", "nfs4", 30);
    mount(machine, "//nas/music", "/mnt/music", "cifs", 31);
    mount(machine, "tmpfs", "/tmp", "tmpfs", 32);
    mount(machine, "/dev/sda3", "/srv/data", "ext4", 0x803, "/srv"); // bind of part of /home's disk
    mount(machine, "gvfsd-fuse", "/run/user/1000/gvfs", "fuse.gvfsd-fuse", 33);
    mount(machine, "/dev/sdc1", "/mnt/backup", "ext4", 0x821);
    mount(machine, "sshfs#me@host:", "/mnt/remote", "fuse.sshfs", 34);
    machine.at("/media/user/My Stick").removable = true;
    machine.at("/").label = "ROOT SYSTEM";
    // An empty label yields the bare "(D:)" text, the same as a volume without one.
    machine.at("/boot/efi").label = "";
    // /home and its /srv bind share device 0x803 and so share a label; only /home appears in the
    // list.
    machine.at("/home").label = machine.at("/srv/data").label = "my home-disk_2";
    machine.at("/media/user/My Stick").label = "MY STICK";
    machine.at("/media/user/UBUNTU").label = "Ubuntu 22.04.3 LTS amd64";

    // The catalogue holds the machine and reads it only in read(), so the labels and flags set
    // above must come first.
    DriveCatalogue catalogue(machine);
    catalogue.read();
    expectDrives(catalogue, {
                                {"Root System (C:)", "Hard Disk", "/"},
                                {"(D:)", "Hard Disk", "/boot/efi"},
                                {"My Home-Disk_2 (E:)", "Hard Disk", "/home"},
                                {"(F:)", "Hard Disk", "/mnt/backup"},
                                {"My Stick (G:)", "Floppy", "/media/user/My Stick"},
                                {"Ubuntu 22.04.3 Lts Amd64 (H:)", "CD-ROM", "/media/user/UBUNTU"},
                                {"(I:)", "Net Drive", "/mnt/share"},
                                {"(J:)", "Net Drive", "/mnt/music"},
                                {"(K:)", "Net Drive", "/mnt/remote"},
                                {"(L:)", "RAMDisk", "/tmp"},
                            });
    EXPECT_TRUE(catalogue.hasFixedDisk());
    // Index 9 is L:, the last row; this pins the /tmp drive's filesystem type as well as its
    // place.
    EXPECT_EQ(catalogue.drives()[9].mount.fsType, "tmpfs");
    // A lower-case root still finds C:, so the lookup ignores letter case.
    EXPECT_EQ(catalogue.driveType(u"c:\\"), DriveType::Fixed);
    // A: lies below the first letter handed out, O: past the last one used (L:), "C:" lacks the
    // backslash, and the empty string has no letter; each gives NoRoot.
    for (const char16_t *unknown : {u"A:\\", u"O:\\", u"C:", u""})
        EXPECT_EQ(catalogue.driveType(unknown), DriveType::NoRoot);
}

TEST(DriveCatalogue, ContainerWithOverlayRoot)
{
    FakeVolumes machine;
    // An overlay root is expected as hard disk C:, while the inner overlay at
    // /var/lib/inner/merged comes out untyped as E:.
    mount(machine, "overlay", "/", "overlay", 50);
    mount(machine, "proc", "/proc", "proc", 51);
    mount(machine, "tmpfs", "/dev", "tmpfs", 52);
    mount(machine, "mqueue", "/dev/mqueue", "mqueue", 53);
    // Both /dev/vda file binds are expected to be missing, while the directory bind at /data of
    // the same device is listed as D:.
    mount(machine, "/dev/vda", "/etc/resolv.conf", "ext4", 0xfe00,
          "/var/lib/docker/containers/abc/resolv.conf", false);
    mount(machine, "/dev/vda", "/etc/hostname", "ext4", 0xfe00,
          "/var/lib/docker/containers/abc/hostname", false);
    mount(machine, "/dev/vda", "/data", "ext4", 0xfe00, "/home/me/data"); // a volume
    mount(machine, "overlay", "/var/lib/inner/merged", "overlay", 54);
    mount(machine, "encfs", "/home/me/private", "fuse.encfs", 55);
    // A second mount of the proc filesystem (same device 51, root /sys) is expected nowhere in the
    // list.
    mount(machine, "proc", "/proc/sys", "proc", 51, "/sys");

    DriveCatalogue catalogue(machine);
    catalogue.read();
    expectDrives(catalogue, {
                                {"(C:)", "Hard Disk", "/"},
                                {"(D:)", "Hard Disk", "/data"},
                                {"(E:)", "", "/var/lib/inner/merged"},
                                {"(F:)", "", "/home/me/private"},
                            });
    // Untyped drives still take letters, after the typed ones, and are dimmed.
    EXPECT_EQ(catalogue.drives()[2].type, DriveType::Unknown);
    EXPECT_TRUE(catalogue.drives()[2].dimmed());
}

// tmpfs and ramfs at or below /dev, /run, /sys and /proc belong to the system;
// /tmp and a user's own RAM filesystems elsewhere are RAM disks.
TEST(DriveCatalogue, SystemRamFilesystemsAreLeftOut)
{
    FakeVolumes machine;
    mount(machine, "/dev/sda1", "/", "ext4", 1);
    const char *system[] = {"/dev",           "/dev/shm",       "/run",       "/run/lock",
                            "/run/user/1000", "/sys/fs/cgroup", "/proc/fake", "/run/media/x"};
    std::uint64_t device = 10;
    for (const char *mountPoint : system) {
        // Odd device numbers get tmpfs and even ones ramfs, so the eight system places alternate:
        // /dev is ramfs (10), /dev/shm tmpfs (11), and so on.
        mount(machine, "tmpfs", mountPoint, device % 2 ? "tmpfs" : "ramfs", device);
        ++device;
    }
    mount(machine, "tmpfs", "/tmp", "tmpfs", 30);
    mount(machine, "ramfs", "/home/me/ram", "ramfs", 31);
    mount(machine, "tmpfs", "/devices", "tmpfs", 32); // not below /dev
    mount(machine, "tmpfs", "/srv/run", "tmpfs", 33);
    // Other filesystems there are judged as usual.
    mount(machine, "/dev/sdb1", "/run/media/me/STICK", "vfat", 0x811);
    // A removable vfat below /run is listed as Floppy; only RAM filesystems there are dropped.
    machine.at("/run/media/me/STICK").removable = true;

    DriveCatalogue catalogue(machine);
    catalogue.read();
    expectDrives(catalogue, {
                                {"(C:)", "Hard Disk", "/"},
                                {"(D:)", "Floppy", "/run/media/me/STICK"},
                                {"(E:)", "RAMDisk", "/tmp"},
                                {"(F:)", "RAMDisk", "/home/me/ram"},
                                {"(G:)", "RAMDisk", "/devices"},
                                {"(H:)", "RAMDisk", "/srv/run"},
                            });
}

// A FUSE filesystem says what it likes as its source ("fsname=/dev/sda1"):
// only fuseblk on a block device of this machine is a disk, network FUSE
// types are network drives, any other FUSE type has no type.
TEST(DriveCatalogue, FuseFilesystemsAreTypedByTheirTypeAndDeviceNotTheirSourceName)
{
    FakeVolumes machine;
    mount(machine, "/dev/sda1", "/", "ext4", 1);
    // Device numbers 2 to 9 are all distinct, so none of these FUSE mounts is merged with another
    // and each is typed on its own.
    mount(machine, "/dev/sda2", "/mnt/fake-disk", "fuse.evil", 2);
    mount(machine, "/dev/sda3", "/mnt/plain-fuse", "fuse", 3);
    mount(machine, "/dev/sdc1", "/mnt/ntfs", "fuseblk", 4);
    mount(machine, "/dev/sdd1", "/mnt/ntfs-stick", "fuseblk", 5);
    mount(machine, "/dev/anything", "/mnt/no-device", "fuseblk", 6);
    // A /dev source does not stop fuse.sshfs from being a network drive.
    mount(machine, "/dev/sda4", "/mnt/remote", "fuse.sshfs", 7);
    mount(machine, "me@host:", "/mnt/cloud", "fuse.rclone", 8);
    mount(machine, "/dev/sr0", "/mnt/not-a-cd", "fuse.archivemount", 9);
    machine.at("/mnt/ntfs-stick").removable = true;
    // fuseblk whose device is not a block device here is left untyped, unlike /mnt/ntfs.
    machine.at("/mnt/no-device").blockDevice = false;

    DriveCatalogue catalogue(machine);
    catalogue.read();
    expectDrives(catalogue, {
                                {"(C:)", "Hard Disk", "/"},
                                {"(D:)", "Hard Disk", "/mnt/ntfs"},
                                {"(E:)", "Floppy", "/mnt/ntfs-stick"},
                                {"(F:)", "Net Drive", "/mnt/remote"},
                                {"(G:)", "Net Drive", "/mnt/cloud"},
                                {"(H:)", "", "/mnt/fake-disk"},
                                {"(I:)", "", "/mnt/plain-fuse"},
                                {"(J:)", "", "/mnt/no-device"},
                                {"(K:)", "", "/mnt/not-a-cd"},
                            });
}

TEST(DriveCatalogue, OneFilesystemIsListedOnceAtItsBestMountPoint)
{
    FakeVolumes machine;
    // Device 1 is mounted whole here and only as its /sub subtree at /b; the whole mount wins, as
    // D:.
    mount(machine, "/dev/sda1", "/mnt/a/deep", "ext4", 1);
    mount(machine, "/dev/sda1", "/b", "ext4", 1, "/sub"); // shorter, but only a subtree
    mount(machine, "/dev/sdb1", "/x/long", "ext4", 2);
    mount(machine, "/dev/sdb1", "/y", "ext4", 2); // shorter: listed here, in sdb1's first place
    mount(machine, "/dev/sdc1", "/c", "ext4", 3);
    // btrfs subvolumes share the table's device number, but their files
    // report one of each subvolume's own, and a walk of one does not enter
    // another: each is listed, a bind of a folder of one is not (although
    // its mount point is shorter), nor a mount that could not be looked at.
    mount(machine, "/dev/sdd2", "/mnt/pool", "btrfs", 4).mount.topDevice = 40;
    // Root "/" is listed first as C: although it is added after other mounts, as in
    // VolumesBeyondZAreNotListed too.
    mount(machine, "/dev/sdd2", "/", "btrfs", 4, "/@").mount.topDevice = 41;
    mount(machine, "/dev/sdd2", "/home", "btrfs", 4, "/@home").mount.topDevice = 42;
    // Shares topDevice 42 with /home and shows a folder below /@home, so it is not listed.
    mount(machine, "/dev/sdd2", "/u", "btrfs", 4, "/@home/users").mount.topDevice = 42;
    // Without a topDevice this subvolume cannot be told apart, and it is expected to be missing.
    mount(machine, "/dev/sdd2", "/p", "btrfs", 4); // its top not seen: no topDevice
    // A mount hidden under a later one on the same point.
    mount(machine, "tmpfs", "/mnt/over", "tmpfs", 5);
    // The tmpfs that this ext4 hides at /mnt/over is not listed; the ext4 is, as I:.
    mount(machine, "/dev/sde1", "/mnt/over", "ext4", 6);
    // Tables without device numbers can't tell binds apart: all are kept.
    mount(machine, "none", "/t1", "tmpfs", 0);
    mount(machine, "none", "/t2", "tmpfs", 0);

    DriveCatalogue catalogue(machine);
    catalogue.read();
    expectDrives(catalogue, {
                                {"(C:)", "Hard Disk", "/"},
                                {"(D:)", "Hard Disk", "/mnt/a/deep"},
                                {"(E:)", "Hard Disk", "/y"},
                                {"(F:)", "Hard Disk", "/c"},
                                {"(G:)", "Hard Disk", "/mnt/pool"},
                                {"(H:)", "Hard Disk", "/home"},
                                {"(I:)", "Hard Disk", "/mnt/over"},
                                {"(J:)", "RAMDisk", "/t1"},
                                {"(K:)", "RAMDisk", "/t2"},
                            });
}

TEST(DriveCatalogue, VolumesBeyondZAreNotListed)
{
    FakeVolumes machine;
    // Thirty RAM disks plus the root make 31 volumes, but C: to Z: gives only 24 letters.
    for (int i = 0; i < 30; ++i)
        mount(machine, "tmpfs", "/ram/" + std::to_string(i), "tmpfs", 100 + i);
    mount(machine, "/dev/sda1", "/", "ext4", 1);

    DriveCatalogue catalogue(machine);
    catalogue.read();
    const auto &drives = catalogue.drives();
    // 'Z' − 'C' + 1 = 24: root as C:, then /ram/0 to /ram/22 as D: to Z:; /ram/23 to /ram/29 are
    // dropped.
    ASSERT_EQ(drives.size(), 24u);
    EXPECT_EQ(drives.front().mount.mountPoint, "/");
    EXPECT_EQ(drives.back().letter, QChar('Z'));
    EXPECT_EQ(drives.back().mount.mountPoint, "/ram/22");
}

TEST(DriveCatalogue, MachinesWithoutFixedDisk)
{
    FakeVolumes machine;
    // On an empty machine read() gives an empty list, not a failure.
    DriveCatalogue catalogue(machine);
    catalogue.read();
    EXPECT_TRUE(catalogue.drives().empty());
    EXPECT_FALSE(catalogue.hasFixedDisk());

    mount(machine, "/dev/sdb1", "/media/stick", "vfat", 0x811);
    mount(machine, "/dev/sr0", "/media/cd", "udf", 0xb00);
    mount(machine, "server:/x", "/net", "nfs", 7);
    machine.at("/media/stick").removable = true;
    // The same catalogue reads again and picks up mounts added since; letters start at C: even
    // with no hard disk.
    catalogue.read();
    expectDrives(catalogue, {
                                {"(C:)", "Floppy", "/media/stick"},
                                {"(D:)", "CD-ROM", "/media/cd"},
                                {"(E:)", "Net Drive", "/net"},
                            });
    EXPECT_FALSE(catalogue.hasFixedDisk());
}

TEST(DriveCatalogue, GeometryOfADrive)
{
    FakeVolumes machine;
    mount(machine, "/dev/sda1", "/", "ext4", 1);
    mount(machine, "/dev/sdb1", "/small", "ext4", 2);
    mount(machine, "/dev/sdc1", "/big", "ext4", 3);
    // No geometry is set for /broken, and its row (F:) expects all zeros, as a failed request
    // gives.
    mount(machine, "/dev/sdd1", "/broken", "ext4", 4);
    mount(machine, "/dev/sde1", "/gone", "ext4", 5);
    machine.at("/").geometry = {64, 512, 1000, 65000};
    machine.at("/small").geometry = {1, 512, 7, 2000000};
    machine.at("/big").geometry = {8, 512, 9, 1073741824};
    machine.at("/gone").geometry = {8, 512, 9, 1000};
    DriveCatalogue catalogue(machine);
    catalogue.read();
    // Set after read(): G: stays listed, yet geometry() and holds() see it gone, so both ask the
    // machine on each call.
    machine.at("/gone").present = false; // unmounted after the list was read

    struct Case {
        const char16_t *root;
        Geometry geometry; // each figure as the drive's volume gave it
        int clusterKB;
        std::int64_t totalMB;
    };
    // The expected figures follow cluster bytes and total clusters: C: 64×512 = 32768 B is 32 KB,
    // and 32768×65000/1024/1000 = 2080; D: 512 B rounds to 0 KB, yet 512×2,000,000/1024/1000 =
    // 1000; E: 4096×2^30/1024/1000 = 4,294,967, which needs 64 bits.
    const Case cases[] = {
        {u"C:\\", {64, 512, 1000, 65000}, 32, 2080},    // 32 KB × 65,000 clusters
        {u"D:\\", {1, 512, 7, 2000000}, 0, 1000},       // under 1 KB: the exact size counts
        {u"E:\\", {8, 512, 9, 1073741824}, 4, 4294967}, // 4 TB: beyond 32 bits
        {u"F:\\", {}, 0, 0},                            // the request failed
        {u"G:\\", {}, 0, 0},                            // no longer mounted where it was listed
        {u"H:\\", {}, 0, 0},                            // no such drive
    };
    for (const auto &c : cases) {
        const platform::Geometry geometry = catalogue.geometry(c.root);
        SCOPED_TRACE(QString::fromUtf16(c.root).toStdString());
        EXPECT_EQ(geometry.sectorsPerCluster, c.geometry.sectorsPerCluster);
        EXPECT_EQ(geometry.bytesPerSector, c.geometry.bytesPerSector);
        EXPECT_EQ(geometry.freeClusters, c.geometry.freeClusters);
        EXPECT_EQ(geometry.totalClusters, c.geometry.totalClusters);
        EXPECT_EQ(analysis::driveClusterKB(geometry.clusterBytes()), c.clusterKB);
        EXPECT_EQ(analysis::driveTotalMB(geometry.clusterBytes(), geometry.totalClusters),
                  c.totalMB);
    }
    // holds() is true for a listed drive still present, false for one since unmounted (G:) and for
    // an unused letter (H:).
    EXPECT_TRUE(catalogue.holds(u"C:\\"));
    EXPECT_FALSE(catalogue.holds(u"G:\\"));
    EXPECT_FALSE(catalogue.holds(u"H:\\"));
}

TEST(DriveText, LabelsInProperCase)
{
    const struct {
        const char *label;
        const char *properCase;
    } cases[] = {
        {"WORK DISK", "Work Disk"},
        {"work  disk ", "Work  Disk "},
        {"my-usb_stick", "My-Usb_Stick"},
        {"DATA.OLD V1.2", "Data.old V1.2"},
        {"2ND DISK", "2nd Disk"},
        {"ÉTÉ ÅR ǆUNGLA", "Été År ǅungla"},
        {"", ""},
    };
    // Each word's first character is raised and the rest lowered; spaces, '-' and '_' start a word
    // but '.' does not ("Data.old"). A leading digit stays as it is ("2nd"), and the digraph ǆ
    // takes its titlecase form ǅ.
    for (const auto &c : cases)
        EXPECT_EQ(properCase(QString::fromUtf8(c.label)), QString::fromUtf8(c.properCase))
            << c.label;

    EXPECT_EQ(driveText('C', std::string("WORK DISK")), "Work Disk (C:)");
    // An empty label gives "(C:)" with no leading space, the same as a missing label.
    EXPECT_EQ(driveText('C', std::string()), "(C:)"); // in line with the others
    EXPECT_EQ(driveText('A', std::nullopt), "(A:)");
}

TEST(DriveText, TypeNamesAndPictureKeys)
{
    const struct {
        DriveType type;
        const char *name;
        const char *picture;
    } cases[] = {
        {DriveType::Removable, "Floppy", "Floppy"},
        {DriveType::Fixed, "Hard Disk", "Hard Disk"},
        {DriveType::Remote, "Net Drive", "Net Drive"},
        {DriveType::CdRom, "CD-ROM", "CD-ROM"},
        {DriveType::RamDisk, "RAMDisk", "RAMDISK"},
        {DriveType::Unknown, "", ""},
        {DriveType::NoRoot, "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(typeName(c.type), c.name);
        // pictureKey only differs from the type name for RAMDisk, giving "RAMDISK"; Unknown and
        // NoRoot share the empty name and key.
        EXPECT_EQ(pictureKey(typeName(c.type)), c.picture);
    }
}

} // namespace
} // namespace vastrel::drives
