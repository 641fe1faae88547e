#include "drives/DriveCatalogue.h"

#include "support/DisplayName.h"

#include <QList>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace vastrel::drives {

namespace {

using platform::MountEntry;

constexpr char firstLetter = 'C';
constexpr char lastLetter = 'Z';

bool among(std::string_view value, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), value) != names.end();
}

// Kernel interfaces, image mounts and desktop helper mounts: nothing a user
// would call a drive.
bool isPseudo(std::string_view fsType)
{
    return among(fsType, {"proc",
                          "sysfs",
                          "cgroup",
                          "cgroup2",
                          "cpuset",
                          "devpts",
                          "debugfs",
                          "tracefs",
                          "securityfs",
                          "pstore",
                          "bpf",
                          "mqueue",
                          "configfs",
                          "fusectl",
                          "binfmt_misc",
                          "autofs",
                          "hugetlbfs",
                          "devtmpfs",
                          "squashfs",
                          "efivarfs",
                          "rpc_pipefs",
                          "nsfs",
                          "selinuxfs",
                          "smackfs",
                          "apparmorfs",
                          "pipefs",
                          "sockfs",
                          "nfsd",
                          "fuse.gvfsd-fuse",
                          "fuse.portal",
                          "fuse.xdg-document-portal",
                          "fuse.lxcfs",
                          "fuse.snapfuse",
                          "fuse.squashfuse",
                          "fuse.squashfuse_ll"});
}

bool isNetwork(std::string_view fsType)
{
    return among(fsType, {"nfs",          "nfs4",           "cifs",          "smb3",
                          "smbfs",        "ncpfs",          "sshfs",         "fuse.sshfs",
                          "9p",           "ceph",           "fuse.ceph",     "fuse.ceph-fuse",
                          "glusterfs",    "fuse.glusterfs", "afs",           "coda",
                          "lustre",       "gpfs",           "beegfs",        "orangefs",
                          "davfs",        "fuse.davfs2",    "fuse.rclone",   "fuse.s3fs",
                          "fuse.gcsfuse", "fuse.curlftpfs", "fuse.smbnetfs", "fuse.juicefs",
                          "virtiofs"});
}

// The system's own RAM filesystems: shared memory, run-time state, cgroups.
// A tmpfs at /tmp or one a user mounted elsewhere is a RAM disk to list.
bool isSystemRam(const MountEntry &mount)
{
    return among(mount.fsType, {"tmpfs", "ramfs"}) && (platform::within(mount.mountPoint, "/dev") ||
                                                       platform::within(mount.mountPoint, "/run") ||
                                                       platform::within(mount.mountPoint, "/sys") ||
                                                       platform::within(mount.mountPoint, "/proc"));
}

bool isOptical(const MountEntry &mount)
{
    return among(mount.fsType, {"iso9660", "udf"}) || mount.source.starts_with("/dev/sr") ||
           mount.source.starts_with("/dev/cdrom");
}

DriveType classify(const MountEntry &mount, platform::VolumeSource &source)
{
    if (mount.mountPoint == "/")
        return DriveType::Fixed; // whatever it is, so the program works in a container
    if (isNetwork(mount.fsType))
        return DriveType::Remote;
    if (platform::isFuse(mount.fsType)) {
        // A FUSE filesystem names its source as its user likes; only a
        // fuseblk one on a real block device of this machine is a disk.
        if (mount.fsType == "fuseblk" && source.blockDevice(mount))
            return source.removable(mount) ? DriveType::Removable : DriveType::Fixed;
        return DriveType::Unknown;
    }
    if (isOptical(mount))
        return DriveType::CdRom;
    if (among(mount.fsType, {"tmpfs", "ramfs"}))
        return DriveType::RamDisk;
    if (source.blockDevice(mount))
        return source.removable(mount) ? DriveType::Removable : DriveType::Fixed;
    if (mount.fsType == "zfs") // a pool on local disks, named by its dataset
        return DriveType::Fixed;
    return DriveType::Unknown;
}

// Where a type's volumes come in the letter order; "/" comes before all.
int rank(DriveType type)
{
    switch (type) {
    case DriveType::Fixed:
        return 1;
    case DriveType::Removable:
        return 2;
    case DriveType::CdRom:
        return 3;
    case DriveType::Remote:
        return 4;
    case DriveType::RamDisk:
        return 5;
    default:
        return 6;
    }
}

// Of two mounts of the same files, whether `candidate` is the better place
// to list them: "/", else the one that shows the other's folder and more
// (a bind of a folder shows less), else the shorter mount point.
bool betterPlace(const MountEntry &candidate, const MountEntry &chosen)
{
    if ((candidate.mountPoint == "/") != (chosen.mountPoint == "/"))
        return candidate.mountPoint == "/";
    if (candidate.root != chosen.root) {
        if (platform::within(chosen.root, candidate.root))
            return true;
        if (platform::within(candidate.root, chosen.root))
            return false;
    }
    return candidate.mountPoint.size() < chosen.mountPoint.size();
}

// The volumes worth listing, one per filesystem (per btrfs subvolume), in
// mount-table order.
std::vector<MountEntry> volumes(const std::vector<MountEntry> &mounts)
{
    // Only the last mount on a point is visible; earlier ones are hidden under it.
    std::map<std::string_view, std::size_t> lastOnPoint;
    for (std::size_t i = 0; i < mounts.size(); ++i)
        lastOnPoint[mounts[i].mountPoint] = i;

    const auto shown = [&](std::size_t i) {
        const MountEntry &mount = mounts[i];
        return !isPseudo(mount.fsType) && !isSystemRam(mount) && mount.directory &&
               lastOnPoint[mount.mountPoint] == i;
    };
    // The filesystems with a mount that could be looked at: a mount of one of
    // them that could not (hidden from above, or out of the user's reach) is
    // left to the others.
    std::set<std::uint64_t> seen;
    for (std::size_t i = 0; i < mounts.size(); ++i)
        if (shown(i) && mounts[i].topDevice != 0)
            seen.insert(mounts[i].device);

    std::vector<MountEntry> result;
    std::map<std::uint64_t, std::size_t> placeOfDevice;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const MountEntry &mount = mounts[i];
        if (!shown(i) || (mount.topDevice == 0 && mount.device != 0 && seen.count(mount.device)))
            continue;
        // Device 0 means the table did not tell (mtab style): nothing to match.
        // Mounts of one btrfs filesystem's different subvolumes hold
        // different files (a walk does not cross into another subvolume):
        // each is listed.
        if (mount.device != 0) {
            const auto [place, isNew] =
                placeOfDevice.try_emplace(mount.filesDevice(), result.size());
            if (!isNew) {
                if (betterPlace(mount, result[place->second]))
                    result[place->second] = mount;
                continue;
            }
        }
        result.push_back(mount);
    }
    return result;
}

bool startsWord(char32_t previous)
{
    return QChar::isSpace(previous) || previous == U'-' || previous == U'_';
}

} // namespace

QString typeName(DriveType type)
{
    switch (type) {
    case DriveType::Removable:
        return QStringLiteral("Floppy");
    case DriveType::Fixed:
        return QStringLiteral("Hard Disk");
    case DriveType::Remote:
        return QStringLiteral("Net Drive");
    case DriveType::CdRom:
        return QStringLiteral("CD-ROM");
    case DriveType::RamDisk:
        return QStringLiteral("RAMDisk");
    default:
        return QString();
    }
}

QString pictureKey(QStringView typeName)
{
    // The picture list names the RAM disk's picture in capitals.
    if (typeName == QLatin1String("RAMDisk"))
        return QStringLiteral("RAMDISK");
    return typeName.toString();
}

QString properCase(QStringView label)
{
    std::u32string result;
    for (const uint codePoint : label.toUcs4()) {
        const bool wordStart = result.empty() || startsWord(result.back());
        result += wordStart ? QChar::toTitleCase(char32_t(codePoint))
                            : QChar::toLower(char32_t(codePoint));
    }
    return QString::fromUcs4(result.data(), qsizetype(result.size()));
}

QString driveText(QChar letter, const std::optional<std::string> &label)
{
    QString text;
    // An empty label leaves just the letter, in line with the other drives'
    // texts, with no blank before it.
    if (label && !label->empty())
        text = support::shownName(properCase(support::displayName(*label))) + u' ';
    return text + u'(' + letter + QStringLiteral(":)");
}

DriveCatalogue::DriveCatalogue(platform::VolumeSource &source) : m_source(source) {}

void DriveCatalogue::read()
{
    struct Typed {
        MountEntry mount;
        DriveType type;
    };
    std::vector<Typed> typed;
    for (auto &mount : volumes(m_source.mounts())) {
        const DriveType type = classify(mount, m_source);
        typed.push_back({std::move(mount), type});
    }
    std::stable_sort(typed.begin(), typed.end(), [](const Typed &a, const Typed &b) {
        const int rankA = a.mount.mountPoint == "/" ? 0 : rank(a.type);
        const int rankB = b.mount.mountPoint == "/" ? 0 : rank(b.type);
        return rankA < rankB;
    });

    m_drives.clear();
    char letter = firstLetter;
    for (const auto &[mount, type] : typed) {
        if (letter > lastLetter)
            break;
        Drive drive;
        drive.letter = QChar(letter);
        drive.rootPath = QChar(letter) + QStringLiteral(":\\");
        drive.text = driveText(drive.letter, m_source.label(mount));
        drive.type = type;
        drive.typeName = typeName(type);
        drive.mount = mount;
        m_drives.push_back(std::move(drive));
        ++letter;
    }
}

bool DriveCatalogue::hasFixedDisk() const
{
    return std::any_of(m_drives.begin(), m_drives.end(),
                       [](const Drive &drive) { return drive.type == DriveType::Fixed; });
}

const Drive *DriveCatalogue::find(QStringView rootPath) const
{
    for (const auto &drive : m_drives) {
        if (rootPath.compare(drive.rootPath, Qt::CaseInsensitive) == 0)
            return &drive;
    }
    return nullptr;
}

DriveType DriveCatalogue::driveType(QStringView rootPath) const
{
    const Drive *drive = find(rootPath);
    return drive ? drive->type : DriveType::NoRoot;
}

bool DriveCatalogue::holds(QStringView rootPath) const
{
    const Drive *drive = find(rootPath);
    return drive && m_source.holds(drive->mount);
}

platform::Geometry DriveCatalogue::geometry(QStringView rootPath)
{
    const Drive *drive = find(rootPath);
    return drive ? m_source.geometry(drive->mount) : platform::Geometry{};
}

} // namespace vastrel::drives
