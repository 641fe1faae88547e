#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vastrel::platform {

// One line of the mount table, as the volume source reads it.
struct MountEntry {
    std::string source;     // device or remote ("/dev/sda1", "server:/export")
    std::string mountPoint; // unescaped ("/media/My Stick")
    std::string fsType;     // "ext4", "vfat", "nfs4", ...
    std::string root;       // the subtree of the filesystem mounted there ("/" unless a bind mount)
    std::uint64_t device = 0; // st_dev of the mounted filesystem (major/minor as makedev)
    bool directory = true; // false when the mount point is a file (a file bind-mounted over a file)
    std::uint64_t mountId = 0; // the kernel's ID of this mount; 0 when the table does not tell
    // st_dev of the folder at the mount point, as a look at this very
    // mount's top found it: the number the files below report, which for a
    // btrfs subvolume is one of its own, other than `device` (and a walk does
    // not go from one subvolume into another). 0 when the top could not be
    // seen: out of the user's reach, or hidden by a later mount on a folder
    // above.
    std::uint64_t topDevice = 0;

    // The device number the mount's files report: what tells two mounts of
    // the same files apart from two mounts of different ones.
    std::uint64_t filesDevice() const { return topDevice != 0 ? topDevice : device; }
};

// True for the filesystem types of FUSE ("fuse", "fuseblk", "fuse.sshfs", ...),
// whose source is any text the mounting user chose.
inline bool isFuse(std::string_view fsType)
{
    return fsType == "fuse" || fsType == "fuseblk" || fsType.substr(0, 5) == "fuse.";
}

// True when the absolute `path` is `folder` or lies below it ("/" holds every
// absolute path).
inline bool within(std::string_view path, std::string_view folder)
{
    if (folder == "/")
        return path.starts_with('/');
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The geometry request of one volume. A failed request leaves zeros.
struct Geometry {
    std::int64_t sectorsPerCluster = 0;
    std::int64_t bytesPerSector = 0;
    std::int64_t freeClusters = 0;
    std::int64_t totalClusters = 0;
    std::int64_t clusterBytes() const { return sectorsPerCluster * bytesPerSector; }
};

// What the machine tells about its volumes. The Linux source reads the mount
// table with libmount, labels with libblkid and geometry with statvfs; tests
// feed canned mount tables and answers.
class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    // The mounted filesystems in mount-table order.
    virtual std::vector<MountEntry> mounts() = 0;
    // True when the mounted filesystem lives on a block device of this
    // machine (a disk, a partition, a loop or mapper device), as the kernel's
    // device numbers tell it, never the source's name alone.
    virtual bool blockDevice(const MountEntry &mount) = 0;
    // The sysfs "removable" flag of the disk that holds `source` (false when unknown).
    virtual bool removable(const MountEntry &mount) = 0;
    // The filesystem's label; empty when it has none, nullopt when it cannot be read.
    virtual std::optional<std::string> label(const MountEntry &mount) = 0;
    // True while the mount point of `mount` still shows that very mount: not
    // unmounted since the table was read, nor hidden under a later mount on
    // the same folder or on a folder above it.
    virtual bool holds(const MountEntry &mount) = 0;
    // Cluster size, sector size and cluster counts of the volume of `mount`.
    // All zeros when the request fails, also when the mount point no longer
    // holds that mount (so no other filesystem's figures are taken for it).
    virtual Geometry geometry(const MountEntry &mount) = 0;
};

} // namespace vastrel::platform
