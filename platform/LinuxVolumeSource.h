#pragma once

#include "platform/Volumes.h"

#include <optional>
#include <string>

namespace vastrel::platform {

// The volumes of a Linux machine: the mount table through libmount, the
// removable flag and the sector size from sysfs, labels through libblkid and
// geometry through statvfs. Nothing it reads is ever written or kept open.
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

    // True when the disk holding the mount's device says so in sysfs; for a
    // partition the whole disk's flag counts. False when the device is unknown.
    bool removable(const MountEntry &mount) override;

    // The filesystem label read by libblkid from the block device in `source`
    // (read-only, no cache). Empty when the filesystem has none. nullopt when
    // the source is not a block device or no filesystem is recognised on it.
    // When the device may not be opened (a user without disk access) the label
    // comes from udev's label links: a link to the device gives its label, no
    // link an empty label; without those links the label is nullopt.
    std::optional<std::string> label(const MountEntry &mount) override;

    // statvfs on `mountPoint`: the fragment size is the cluster size, the block
    // counts are the clusters. The sector size is the device's logical block
    // size from sysfs, 512 where unknown; a cluster smaller than a sector, or
    // not a multiple of it, counts as one sector of the cluster's size, so that
    // clusterBytes() is always the exact cluster size. All zeros on failure.
    Geometry geometry(const std::string &mountPoint) override;

private:
    // The sysfs folder of the whole disk that holds block device `device`.
    std::optional<std::string> diskFolder(std::uint64_t device) const;
    // The block device number behind the filesystem at `mountPoint`, or 0.
    std::uint64_t blockDeviceOf(const std::string &mountPoint, std::uint64_t filesystemDevice);
    // The label of `devicePath` as udev's label links tell it.
    std::optional<std::string> labelFromLinks(const std::string &devicePath) const;

    Paths m_paths;
};

} // namespace vastrel::platform
