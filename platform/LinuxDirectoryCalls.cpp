/*
 * Wraps the system calls of the Linux directory listing: opening a directory with links and mount
 * crossings refused below the walk's top, reading a directory's identity and an entry's statx, and
 * turning errno values into open statuses and texts.
 */
#include "platform/LinuxDirectoryCalls.h"

#include <cerrno>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

namespace vastrel::platform::dircalls {

bool haveOpenat2()
{
    // The probe opens "/" with openat2; a kernel without it, or a filter that refuses it, makes
    // the call fail, and the listing then falls back to openat.
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = int(::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how));
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int openDirectory(int at, const char *name, bool below, bool openat2)
{
    // O_NOFOLLOW is set only below the top, so a walk's top may still be reached through links in
    // its path.
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME | (below ? O_NOFOLLOW : 0);
    for (;;) {
        int fd;
        if (below && openat2) {
            open_how how{};
            how.flags = std::uint64_t(flags);
            // RESOLVE_NO_XDEV makes a mount crossing fail with EXDEV, which statusOf() turns into
            // OtherDevice.
            how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
            fd = int(::syscall(SYS_openat2, at, name, &how, sizeof how));
        } else {
            fd = ::openat(at, name, flags);
        }
        if (fd >= 0)
            return fd;
        if (errno == EINTR)
            continue;
        // O_NOATIME is allowed only for the file's owner or a privileged process; the flag is
        // cleared before the retry, so this retry happens at most once.
        if (errno == EPERM && (flags & O_NOATIME)) {
            flags &= ~O_NOATIME;
            continue;
        }
        return -1;
    }
}

int identify(int fd, Identity &id)
{
    struct statx info;
    if (::statx(fd, ".", StatFlags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &info) != 0)
        return errno;
    id.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    id.inode = info.stx_ino;
    // Without a mount ID both sides of sameMount() hold 0, so only the devices decide.
    id.mount = (info.stx_mask & STATX_MNT_ID) ? info.stx_mnt_id : 0;
    return 0;
}

int statEntry(int dirFd, const char *name, const Identity &dir, DirEntry &entry)
{
    // glibc's statx falls back to fstatat by itself on kernels without it.
    struct statx info;
    if (::statx(dirFd, name, StatFlags,
                STATX_TYPE | STATX_SIZE | STATX_INO | STATX_NLINK | STATX_BLOCKS | STATX_MNT_ID,
                &info) != 0)
        return errno;
    entry.isDirectory = S_ISDIR(info.stx_mode);
    entry.size = entry.isDirectory ? 0 : info.stx_size;
    entry.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    entry.inode = info.stx_ino;
    entry.links = info.stx_nlink;
    // stx_blocks counts 512-byte units whatever the filesystem's block size.
    entry.allocated = entry.isDirectory ? 0 : info.stx_blocks * 512;
    // A mount on the entry itself: the kernel says so where it knows (5.8 on),
    // else its mount ID is not the directory's. Not its device: an overlay
    // gives its files the devices of the layers below.
    bool mounted = false;
    if (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        mounted = (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    else if ((info.stx_mask & STATX_MNT_ID) && dir.mount != 0)
        mounted = info.stx_mnt_id != dir.mount;
    // Size, allocated bytes and links are zeroed only for a mounted file; a mounted directory
    // already has no size or allocated bytes.
    if (mounted && !entry.isDirectory) {
        entry.size = 0;
        entry.allocated = 0;
        entry.links = 1;
    }
    return 0;
}

bool notADirectory(int error, int dirFd, const char *name, const Identity &dir, DirEntry &entry)
{
    if (error != ENOTDIR && error != ELOOP)
        return false;
    DirEntry examined;
    // The entry is examined again because the failed open alone does not tell what it is now.
    if (statEntry(dirFd, name, dir, examined) != 0 || examined.isDirectory)
        return false; // gone meanwhile, or a directory again: as the open told
    entry = examined;
    return true;
}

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

OpenStatus statusOf(int error, bool opened)
{
    // EACCES after a successful open comes from identify(), so the names can be listed but not
    // examined.
    if (opened && error == EACCES)
        return OpenStatus::Unsearchable;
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

bool notFoundAgain(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EXDEV ||
           error == ESTALE;
}

std::string joinPath(const std::vector<std::string_view> &upward, bool cut)
{
    // The names are joined from the top down; the slash check avoids a doubled slash after a top
    // of "/", so {"a", "/"} gives "/a".
    std::string path = cut ? "\xe2\x80\xa6" : ""; // an ellipsis for the names left out
    for (auto it = upward.rbegin(); it != upward.rend(); ++it) {
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += *it;
    }
    return path;
}

} // namespace vastrel::platform::dircalls
