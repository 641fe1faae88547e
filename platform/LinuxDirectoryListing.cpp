#include "platform/LinuxDirectoryListing.h"

#include "platform/LinuxDirentRecords.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

namespace vastrel::platform {

namespace {

// Error texts show about this many bytes of a path at most: its end.
constexpr std::size_t MaxPathText = 1024;

constexpr int StatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;

std::string systemText(int error)
{
    return std::generic_category().message(error);
}

std::string describe(int error, std::string_view what)
{
    std::string text = systemText(error);
    if (!what.empty()) {
        text += ": ";
        text += what;
    }
    return text;
}

OpenStatus statusOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return OpenStatus::Denied;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return OpenStatus::Vanished;
    case EXDEV:
        return OpenStatus::OtherDevice;
    default:
        return OpenStatus::Failed;
    }
}

// A directory that cannot be found again where it was, or that is no longer
// the one that was there.
bool notFoundAgain(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EXDEV ||
           error == ESTALE;
}

// Whether this kernel (and any filter in front of it) offers openat2.
bool haveOpenat2()
{
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = int(::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how));
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

LinuxDirectoryListing::LinuxDirectoryListing(int descriptors, bool openat2)
    : m_limit(std::max(2, descriptors)), m_room(m_limit), m_openat2(openat2 && haveOpenat2())
{
}

LinuxDirectoryListing::~LinuxDirectoryListing()
{
    for (std::size_t i = 0; i < m_levels.size(); ++i) {
        if (m_levels[i].open && m_levels[i].fd >= 0)
            ::close(m_levels[i].fd);
    }
}

// Opens the directory `name` in `at`: with `below`, a name inside the walk,
// reached without following a link or crossing a mount; else the walk's top.
// O_NOATIME is asked for first and dropped where it is not allowed (EPERM: the
// directory is another user's). -1 with errno on failure.
int LinuxDirectoryListing::openDirectory(int at, const char *name, bool below)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME | (below ? O_NOFOLLOW : 0);
    for (;;) {
        int fd;
        if (below && m_openat2) {
            open_how how{};
            how.flags = std::uint64_t(flags);
            how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
            fd = int(::syscall(SYS_openat2, at, name, &how, sizeof how));
        } else {
            fd = ::openat(at, name, flags);
        }
        if (fd >= 0)
            return fd;
        if (errno == EINTR)
            continue;
        if (errno == EPERM && (flags & O_NOATIME)) {
            flags &= ~O_NOATIME;
            continue;
        }
        return -1;
    }
}

// openDirectory(), giving up a held descriptor (not those of `keep1` or
// `keep2`) whenever the process has none left, and holding no more than it
// could from then on.
int LinuxDirectoryListing::openRetrying(int at, const char *name, bool below, int keep1, int keep2)
{
    for (;;) {
        const int fd = openDirectory(at, name, below);
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE))
            return fd;
        const int error = errno;
        const int held = int(m_held.size());
        if (!giveUpOne(keep1, keep2)) {
            errno = error;
            return -1;
        }
        m_room = std::max(2, std::min(m_room, held));
    }
}

// The identity of the open directory `fd`; 0, or EACCES when its entries
// cannot be examined (looking up "." in it needs search permission).
int LinuxDirectoryListing::identify(int fd, Identity &id)
{
    struct statx info;
    if (::statx(fd, ".", StatFlags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &info) != 0)
        return errno;
    id.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    id.inode = info.stx_ino;
    id.mount = (info.stx_mask & STATX_MNT_ID) ? info.stx_mnt_id : 0;
    return 0;
}

std::string LinuxDirectoryListing::pathOf(int index, std::string_view leaf) const
{
    std::vector<std::string_view> names;
    std::size_t bytes = leaf.size();
    if (!leaf.empty())
        names.push_back(leaf);
    int i = index;
    for (; i >= 0 && bytes <= MaxPathText; i = m_levels[std::size_t(i)].parent) {
        names.push_back(m_levels[std::size_t(i)].name);
        bytes += names.back().size() + 1;
    }
    std::string path = i >= 0 ? "\xe2\x80\xa6" : ""; // an ellipsis for the names left out
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += *it;
    }
    return path;
}

OpenResult LinuxDirectoryListing::failure(int error, int parent, std::string_view leaf) const
{
    OpenResult result;
    result.status = statusOf(error);
    result.error = describe(error, parent >= 0 ? pathOf(parent, leaf) : std::string(leaf));
    return result;
}

OpenResult LinuxDirectoryListing::openRoot(const std::string &path)
{
    if (m_openLevels == 0)
        m_room = m_limit;
    makeRoom(1, -1, -1);
    const int fd = openRetrying(AT_FDCWD, path.c_str(), false, -1, -1);
    if (fd < 0)
        return failure(errno, -1, path);
    Identity id;
    if (const int error = identify(fd, id)) {
        ::close(fd);
        OpenResult result = failure(error, -1, path);
        if (error == EACCES)
            result.status = OpenStatus::Unsearchable;
        return result;
    }
    OpenResult result;
    result.status = OpenStatus::Opened;
    result.handle.value = newLevel(fd, -1, path, id);
    return result;
}

OpenResult LinuxDirectoryListing::open(DirHandle parent, std::string_view name)
{
    if (!level(parent))
        return failure(EBADF, -1, name);
    const int at = parent.value;
    // A name with a slash would walk past this directory; one with a NUL
    // would be cut short. Its length is for the kernel to judge.
    if (name.empty() || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return failure(EINVAL, at, name);
    m_name.assign(name); // `name` may lie in a buffer that taking back the parent refills
    m_levels[std::size_t(at)].lastUse = ++m_clock;
    if (m_levels[std::size_t(at)].gone)
        return failure(ENOENT, at, m_name);
    if (m_levels[std::size_t(at)].fd < 0) {
        if (const int error = reacquire(at)) {
            m_levels[std::size_t(at)].gone = notFoundAgain(error);
            return failure(error, at, m_name);
        }
    }

    makeRoom(1, at, -1);
    const int fd = openRetrying(m_levels[std::size_t(at)].fd, m_name.c_str(), true, at, -1);
    if (fd < 0)
        return failure(errno, at, m_name);
    Identity id;
    if (const int error = identify(fd, id)) {
        ::close(fd);
        OpenResult result = failure(error, at, m_name);
        if (error == EACCES)
            result.status = OpenStatus::Unsearchable;
        return result;
    }
    const Identity &walk = m_levels[std::size_t(at)].id;
    if (id.device != walk.device || id.mount != walk.mount) {
        ::close(fd);
        return failure(EXDEV, at, m_name);
    }
    OpenResult result;
    result.status = OpenStatus::Opened;
    result.handle.value = newLevel(fd, at, m_name, id);
    return result;
}

ReadStatus LinuxDirectoryListing::read(DirHandle dir, DirEntry &entry, std::string &error)
{
    Level *l = level(dir);
    if (!l) {
        error = systemText(EBADF);
        return ReadStatus::Failed;
    }
    const int index = dir.value;
    l->lastUse = ++m_clock;
    int failed = 0;
    const char *record;
    if (l->position < l->length) {
        record = pass(*l); // records at hand: the descriptor is held, nothing to resume
    } else {
        if (l->gone) {
            if (l->goneTold)
                return ReadStatus::End;
            l->goneTold = true;
            return ReadStatus::Vanished;
        }
        if (l->ended && !l->mustResume) {
            releaseBuffer(*l);
            return ReadStatus::End;
        }
        failed = l->fd < 0 || l->mustResume ? reacquire(index) : 0;
        record = failed ? nullptr : nextRecord(index, failed);
    }
    Level &here = m_levels[std::size_t(index)];
    if (!record) {
        if (!failed) {
            releaseBuffer(here);
            return ReadStatus::End;
        }
        here.ended = true;
        here.mustResume = false;
        releaseBuffer(here);
        if (notFoundAgain(failed)) {
            here.gone = here.goneTold = true;
            return ReadStatus::Vanished;
        }
        error = describe(failed, pathOf(index));
        return ReadStatus::Failed;
    }

    const char *name = records::name(record);
    entry.name = std::string_view(name, std::strlen(name));
    entry.inode = here.lastInode;
    entry.device = here.id.device;
    entry.links = 1;
    entry.size = 0;
    entry.allocated = 0;
    entry.isDirectory = records::type(record) == DT_DIR;
    ReadStatus status = ReadStatus::Entry;
    if (!entry.isDirectory) {
        // glibc's statx falls back to fstatat by itself on kernels without it.
        struct statx info;
        if (::statx(here.fd, name, StatFlags,
                    STATX_TYPE | STATX_SIZE | STATX_INO | STATX_NLINK | STATX_BLOCKS, &info) != 0) {
            if (errno == ENOENT) {
                status = ReadStatus::Skipped;
            } else {
                error = describe(errno, pathOf(index, entry.name));
                status = ReadStatus::Failed;
            }
        } else {
            entry.isDirectory = S_ISDIR(info.stx_mode);
            entry.size = entry.isDirectory ? 0 : info.stx_size;
            entry.device = makedev(info.stx_dev_major, info.stx_dev_minor);
            entry.inode = info.stx_ino;
            entry.links = info.stx_nlink;
            // stx_blocks counts 512-byte units whatever the filesystem's block size.
            entry.allocated = entry.isDirectory ? 0 : info.stx_blocks * 512;
        }
    }
    // A directory read to its end needs its buffer no more; the name stays
    // readable in the pool until the next fill.
    if (here.ended && here.position >= here.length)
        releaseBuffer(here);
    return status;
}

bool LinuxDirectoryListing::close(DirHandle dir, std::string &error)
{
    Level *l = level(dir);
    if (!l) {
        error = systemText(EBADF);
        return false;
    }
    const int index = dir.value;
    const int parent = l->parent;
    // Keep the way up open: the parent gets its descriptor back through "..".
    if (l->fd >= 0 && parent >= 0) {
        const Level &p = m_levels[std::size_t(parent)];
        if (p.open && p.fd < 0 && !p.gone)
            ascend(parent, index);
    }

    Level &here = m_levels[std::size_t(index)];
    bool closed = true;
    releaseBuffer(here);
    if (here.fd >= 0) {
        m_held.erase(std::find(m_held.begin(), m_held.end(), index));
        // Linux releases the descriptor even when close reports an error, so
        // it is never closed twice.
        if (::close(here.fd) != 0) {
            error = describe(errno, pathOf(index));
            closed = false;
        }
    }
    here = Level{};
    m_freeLevels.push_back(index);
    if (--m_openLevels == 0) {
        // The walk is over: give back what its depth took, to the system too
        // (glibc keeps freed memory below a threshold that large blocks freed
        // before have raised).
        m_levels.clear();
        std::vector<int>().swap(m_freeLevels);
        std::vector<int>().swap(m_held);
        m_spare.clear();
        ::malloc_trim(0);
    }
    return closed;
}

} // namespace vastrel::platform
