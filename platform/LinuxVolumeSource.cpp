#include "platform/LinuxVolumeSource.h"

#include <blkid/blkid.h>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <libmount/libmount.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vastrel::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t defaultSectorBytes = 512;

struct TableDeleter {
    void operator()(libmnt_table *table) const { mnt_unref_table(table); }
};
struct IterDeleter {
    void operator()(libmnt_iter *iter) const { mnt_free_iter(iter); }
};
struct ProbeDeleter {
    void operator()(blkid_struct_probe *probe) const { blkid_free_probe(probe); }
};

// Closes a descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::string text(const char *value)
{
    return value ? std::string(value) : std::string();
}

// What a look at a mount point tells: whether it is known not to be a
// directory, the device number of what is there and its mount ID (0 when
// unknown).
struct MountPointLook {
    bool nonDirectory = false;
    std::uint64_t device = 0;
    std::uint64_t mountId = 0;
};

// Looks at `path` cheaply and safely on any mount: the look triggers no
// automount and takes a network filesystem's cached attributes instead of
// asking its server, so a hung share can't block.
MountPointLook lookAt(const std::string &path)
{
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                STATX_TYPE | STATX_MNT_ID, &status) != 0)
        return {};
    MountPointLook look;
    look.nonDirectory = (status.stx_mask & STATX_TYPE) && !S_ISDIR(status.stx_mode);
    look.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    if (status.stx_mask & STATX_MNT_ID)
        look.mountId = status.stx_mnt_id;
    return look;
}

// The device number of the block device at `path`, or 0.
std::uint64_t blockDeviceNumber(const std::string &path)
{
    struct stat status {};
    if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &status) != 0 ||
        !S_ISBLK(status.st_mode))
        return 0;
    return status.st_rdev;
}

// The first line of a small sysfs attribute file, empty when unreadable.
std::string readAttribute(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string deviceName(std::uint64_t device)
{
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// udev writes bytes that are unsafe in a file name as "\xNN".
std::string decodeLinkName(const std::string &name)
{
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::isxdigit((unsigned char)name[i + 2]) &&
            std::isxdigit((unsigned char)name[i + 3])) {
            decoded += char(std::stoi(name.substr(i + 2, 2), nullptr, 16)); // two hex digits
            i += 3;
        } else {
            decoded += name[i];
        }
    }
    return decoded;
}

} // namespace

LinuxVolumeSource::LinuxVolumeSource() : LinuxVolumeSource(Paths{}) {}

LinuxVolumeSource::LinuxVolumeSource(std::string mountInfoPath, std::string sysRoot)
    : LinuxVolumeSource(Paths{std::move(mountInfoPath), std::move(sysRoot)})
{
}

LinuxVolumeSource::LinuxVolumeSource(Paths paths) : m_paths(std::move(paths)) {}

std::vector<MountEntry> LinuxVolumeSource::mounts()
{
    std::vector<MountEntry> result;
    std::unique_ptr<libmnt_table, TableDeleter> table(mnt_new_table());
    std::unique_ptr<libmnt_iter, IterDeleter> iter(mnt_new_iter(MNT_ITER_FORWARD));
    if (!table || !iter || mnt_table_parse_file(table.get(), m_paths.mountInfo.c_str()) != 0)
        return result;
    libmnt_fs *entry = nullptr;
    while (mnt_table_next_fs(table.get(), iter.get(), &entry) == 0) {
        MountEntry mount;
        mount.source = text(mnt_fs_get_source(entry));
        mount.mountPoint = text(mnt_fs_get_target(entry));
        mount.fsType = text(mnt_fs_get_fstype(entry));
        mount.root = text(mnt_fs_get_root(entry));
        if (mount.root.empty())
            mount.root = "/"; // mtab-style tables don't tell the subtree
        mount.device = mnt_fs_get_devno(entry);
        if (const int id = mnt_fs_get_id(entry); id > 0)
            mount.mountId = std::uint64_t(id);
        const MountPointLook look = lookAt(mount.mountPoint);
        mount.directory = !look.nonDirectory;
        // Only the look at this very mount's top tells of it (a mount on a
        // folder above may hide it). Without mount IDs to compare, a look
        // that finds another number than the table's is trusted only for a
        // filesystem without a device of its own (major 0, as btrfs), whose
        // files may report another.
        const bool thisMount = look.mountId != 0 && mount.mountId != 0
                                   ? look.mountId == mount.mountId
                                   : look.device == mount.device || major(mount.device) == 0;
        if (thisMount)
            mount.topDevice = look.device;
        result.push_back(std::move(mount));
    }
    return result;
}

std::optional<std::string> LinuxVolumeSource::diskFolder(std::uint64_t device) const
{
    if (device == 0)
        return std::nullopt;
    std::error_code error;
    fs::path folder =
        fs::canonical(fs::path(m_paths.sysRoot) / "dev" / "block" / deviceName(device), error);
    if (error)
        return std::nullopt;
    // A partition's folder sits inside its disk's folder.
    if (fs::exists(folder / "partition", error))
        folder = folder.parent_path();
    return folder.string();
}

std::uint64_t LinuxVolumeSource::blockDeviceNumberOf(const MountEntry &mount)
{
    // Only the block devices of this machine have a major number other than
    // 0, so a number from the kernel's table says enough.
    if (major(mount.device) != 0)
        return mount.device;
    // Filesystems such as btrfs report an anonymous number; their source then
    // names the block device. A FUSE source is any text its user chose.
    if (isFuse(mount.fsType))
        return 0;
    return blockDeviceNumber(mount.source);
}

bool LinuxVolumeSource::blockDevice(const MountEntry &mount)
{
    return blockDeviceNumberOf(mount) != 0;
}

bool LinuxVolumeSource::removable(const MountEntry &mount)
{
    const auto folder = diskFolder(blockDeviceNumberOf(mount));
    return folder && readAttribute(fs::path(*folder) / "removable") == "1";
}

std::optional<std::string> LinuxVolumeSource::label(const MountEntry &mount)
{
    // The label is read from the device the filesystem is mounted from: the
    // source when it is that device's node, else udev's numbered link to it.
    const std::uint64_t device = blockDeviceNumberOf(mount);
    if (device == 0)
        return std::nullopt;
    std::string devicePath = mount.source;
    if (blockDeviceNumber(devicePath) != device) {
        devicePath = "/dev/block/" + deviceName(device);
        if (blockDeviceNumber(devicePath) != device)
            return std::nullopt;
    }

    FileDescriptor fd(::open(devicePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == EACCES || errno == EPERM)
            return labelFromLinks(devicePath);
        return std::nullopt; // no medium, device gone
    }
    std::unique_ptr<blkid_struct_probe, ProbeDeleter> probe(blkid_new_probe());
    if (!probe || blkid_probe_set_device(probe.get(), fd.get(), 0, 0) != 0)
        return std::nullopt;
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
    if (blkid_do_safeprobe(probe.get()) != 0)
        return std::nullopt; // nothing recognised, or ambiguous
    const char *value = nullptr;
    if (blkid_probe_lookup_value(probe.get(), "LABEL", &value, nullptr) != 0 || !value)
        return std::string();
    return std::string(value);
}

std::optional<std::string> LinuxVolumeSource::labelFromLinks(const std::string &devicePath) const
{
    std::error_code error;
    const fs::path links(m_paths.labelLinks);
    // Without udev's link folder nothing can be said about the label.
    if (!fs::is_directory(links.parent_path(), error))
        return std::nullopt;
    const fs::path target = fs::canonical(devicePath, error);
    if (error)
        return std::nullopt;
    for (fs::directory_iterator it(links, error), end; !error && it != end; it.increment(error)) {
        std::error_code linkError;
        if (fs::canonical(it->path(), linkError) == target && !linkError)
            return decodeLinkName(it->path().filename().string());
    }
    return std::string(); // udev knows the device and lists no label for it
}

bool LinuxVolumeSource::holdsAt(int fd, const MountEntry &mount)
{
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_MNT_ID, &status) !=
            0 ||
        !(status.stx_mask & STATX_TYPE) || !S_ISDIR(status.stx_mode))
        return false;
    if (mount.mountId != 0 && (status.stx_mask & STATX_MNT_ID)) {
        // The folder must be that mount's top, not a folder inside it.
        if ((status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
            !(status.stx_attributes & STATX_ATTR_MOUNT_ROOT))
            return false;
        return status.stx_mnt_id == mount.mountId;
    }
    // Without mount IDs (an older kernel, an mtab-style table) the device tells.
    return mount.device != 0 &&
           makedev(status.stx_dev_major, status.stx_dev_minor) == mount.filesDevice();
}

bool LinuxVolumeSource::holds(const MountEntry &mount)
{
    // O_PATH reads nothing of the folder and triggers no automount.
    FileDescriptor fd(::open(mount.mountPoint.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && holdsAt(fd.get(), mount);
}

Geometry LinuxVolumeSource::geometry(const MountEntry &mount)
{
    // The figures come from the folder that was checked, through its
    // descriptor, so a mount made in between cannot lend its own.
    FileDescriptor fd(::open(mount.mountPoint.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct statvfs volume {};
    if (fd.get() < 0 || !holdsAt(fd.get(), mount) || ::fstatvfs(fd.get(), &volume) != 0)
        return {};
    const auto clusterBytes = std::int64_t(volume.f_frsize ? volume.f_frsize : volume.f_bsize);
    if (clusterBytes <= 0)
        return {};

    std::int64_t sectorBytes = defaultSectorBytes;
    if (const auto folder = diskFolder(blockDeviceNumberOf(mount))) {
        const std::string size = readAttribute(fs::path(*folder) / "queue" / "logical_block_size");
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), value);
        if (error == std::errc() && value > 0)
            sectorBytes = value;
    }

    Geometry geometry;
    if (clusterBytes < sectorBytes || clusterBytes % sectorBytes != 0) {
        geometry.sectorsPerCluster = 1;
        geometry.bytesPerSector = clusterBytes;
    } else {
        geometry.sectorsPerCluster = clusterBytes / sectorBytes;
        geometry.bytesPerSector = sectorBytes;
    }
    geometry.freeClusters = std::int64_t(volume.f_bfree);
    geometry.totalClusters = std::int64_t(volume.f_blocks);
    return geometry;
}

} // namespace vastrel::platform
