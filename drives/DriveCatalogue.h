#pragma once

#include "drives/Drive.h"
#include "platform/Volumes.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vastrel::drives {

// The message shown when the drive list holds no fixed disk (two lines), and its title.
inline constexpr char noFixedDiskMessage[] =
    "There were no fixed disks in your system.\r\nThere is no reason to continue.";
inline constexpr char noFixedDiskTitle[] = "Pausewell";

// The name of drive type `type`: "Floppy", "Hard Disk", "Net Drive", "CD-ROM"
// or "RAMDisk"; empty for Unknown and NoRoot.
QString typeName(DriveType type);

// The drive picture's key for a type name: "RAMDISK" for "RAMDisk", the type
// name itself for the others (an empty name gives an empty key: no picture).
QString pictureKey(QStringView typeName);

// A label in proper case: the first letter of every word in capitals (title
// case), every other letter small. A word begins at the start and after a
// blank or other white space, "-" or "_"; "." does not begin one, so version
// numbers and names like "Data.old" keep their shape. Other characters stay.
QString properCase(QStringView label);

// A drive item's text: the label in proper case, shown as support::shownName()
// shows names (isolated, controls visible), one blank and "(C:)". An empty
// label, or one that could not be read, gives just "(C:)".
QString driveText(QChar letter, const std::optional<std::string> &label);

// The machine's volumes mapped onto drive letters.
//
// Listed: every mounted filesystem but pseudo filesystems (proc, sysfs,
// cgroups, devtmpfs, squashfs images, desktop helper mounts and the like), the
// system's own tmpfs and ramfs mounts (at or below /dev, /run, /sys and
// /proc), mounts on files, mounts hidden under a later mount on the same
// point, and second mounts of the same files (the device number their files
// report: one filesystem's, or one btrfs subvolume's): they are listed once,
// at "/" if they are mounted there, else at the mount point that shows the
// most of them (the others show folders of it), else at the shortest. A mount
// that could not be looked at is left out when its filesystem has one that
// could.
//
// Types: "/" is always a fixed disk, whatever its filesystem. Network
// filesystems (NFS, SMB, sshfs and other network FUSE types, 9p, Ceph, ...)
// are 4; a fuseblk filesystem on a block device of this machine is a disk (2
// or 3, below), every other FUSE filesystem is 0, whatever its source says;
// iso9660, udf and "/dev/sr" devices 5; tmpfs and ramfs 6; a filesystem on a
// block device is 2 when its disk is removable, else 3, as is ZFS. Anything
// else (an overlay away from "/") has type 0, no type name and no picture:
// listed dimmed, never as a fixed disk.
//
// Letters: "/" is C:, then the other fixed disks, then removable, optical,
// network, RAM and untyped volumes, each kind in mount-table order, up to Z:.
// A: and B: stay free; volumes beyond Z: are not listed.
class DriveCatalogue {
public:
    // Uses `source` for every later read; it must outlive the catalogue.
    explicit DriveCatalogue(platform::VolumeSource &source);

    // Reads the mount table and the labels of the listed volumes and replaces
    // the list. Labels are read only here.
    void read();

    // The listed drives in letter order; the 1-based position is the drive index.
    const std::vector<Drive> &drives() const { return m_drives; }

    // True when a listed drive is a fixed disk (false for an empty list).
    bool hasFixedDisk() const;

    // The drive whose root path ("C:\", letter in either case) is `rootPath`, or nullptr.
    const Drive *find(QStringView rootPath) const;

    // The type code of the drive at `rootPath`; DriveType::NoRoot (1) for a root no drive has.
    DriveType driveType(QStringView rootPath) const;

    // True while the drive at `rootPath` is still mounted where it was listed:
    // not unmounted, nor hidden under a later mount. False for an unknown root.
    bool holds(QStringView rootPath) const;

    // Reads the geometry of the drive at `rootPath` afresh. Zeros when the
    // request fails, when the drive is no longer mounted where it was listed,
    // or when no drive has that root.
    platform::Geometry geometry(QStringView rootPath);

private:
    platform::VolumeSource &m_source;
    std::vector<Drive> m_drives;
};

} // namespace vastrel::drives
