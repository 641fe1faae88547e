#pragma once

#include "platform/Volumes.h"

#include <optional>
#include <string>

namespace vastrel::platform {

// The volumes of a Linux machine: the mount table through libmount, the
// removable flag and the sector size from sysfs, labels through libblkid and
// geometry through statvfs. Nothing it reads is ever written or kept open, and
// the mount table is read only by mounts().
class LinuxVolumeSource : public VolumeSource {
public:
    // Where the source looks. Tests point these at canned files and trees.
    struct Paths {
        std::string mountInfo = "/proc/self/mountinfo"; // any mountinfo or mtab text
        std::string sysRoot = "/sys";                   // holds dev/block/MAJ:MIN links
        std::string labelLinks =
            "/dev/disk/by-label"; // udev's label links, when devices can't be opened
    };

    // Reads the running system.
    LinuxVolumeSource();
    // Reads the mount table at `mountInfoPath` and sysfs below `sysRoot`.
    explicit LinuxVolumeSource(std::string mountInfoPath, std::string sysRoot = "/sys");
    // Reads everything from the given places.
    explicit LinuxVolumeSource(Paths paths);

    // The mount table in its order, mount points unescaped. Each mount point is
    // looked at without triggering automounts or asking a network server, and
    // `directory` is false only when it is known to be something else. An
    // unreadable table gives an empty list.
    std::vector<MountEntry> mounts() override;

    // True when the mount's device number is a block device's (major not 0);
    // for an anonymous number (btrfs) when the source is a block device node,
    // except for FUSE, whose source is any text.
    bool blockDevice(const MountEntry &mount) override;

    // True when the disk holding the mount's block device says so in sysfs;
    // for a partition the whole disk's flag counts. False when the device is unknown.
    bool removable(const MountEntry &mount) override;

    // The filesystem label read by libblkid from the mount's block device
    // (read-only, no cache). Empty when the filesystem has none. nullopt when
    // the mount has no block device or no filesystem is recognised on it.
    // When the device may not be opened (a user without disk access) the label
    // comes from udev's label links: a link to the device gives its label, no
    // link an empty label; without those links the label is nullopt.
    std::optional<std::string> label(const MountEntry &mount) override;

    // Looks at the mount point without triggering an automount: its mount ID
    // must be the entry's, and the folder that mount's top (where the kernel
    // tells mount IDs); else its device must be the entry's.
    bool holds(const MountEntry &mount) override;

    // fstatvfs on the mount point, once holds() is true for it: the fragment
    // size is the cluster size, the block counts are the clusters. The sector
    // size is the device's logical block size from sysfs, 512 where unknown; a
    // cluster smaller than a sector, or not a multiple of it, counts as one
    // sector of the cluster's size, so that clusterBytes() is always the exact
    // cluster size. All zeros on failure.
    Geometry geometry(const MountEntry &mount) override;

private:
    // The sysfs folder of the whole disk that holds block device `device`.
    std::optional<std::string> diskFolder(std::uint64_t device) const;
    // The block device number the mount's filesystem lives on, or 0.
    static std::uint64_t blockDeviceNumberOf(const MountEntry &mount);
    // holds() for the mount point opened as `fd`.
    static bool holdsAt(int fd, const MountEntry &mount);
    // The label of `devicePath` as udev's label links tell it.
    std::optional<std::string> labelFromLinks(const std::string &devicePath) const;

    Paths m_paths;
};

} // namespace vastrel::platform
