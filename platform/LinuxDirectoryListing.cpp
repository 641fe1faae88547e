#include "platform/LinuxDirectoryListing.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

namespace vastrel::platform {

namespace {

// Large enough that most directories come in one getdents64 call.
constexpr int BufferSize = 64 * 1024;
constexpr std::size_t MaxName = 255;

std::string systemText(int error)
{
    return std::generic_category().message(error);
}

std::string describe(int error, std::string_view name)
{
    std::string text = systemText(error);
    if (!name.empty()) {
        text += ": ";
        text += name;
    }
    return text;
}

OpenResult failure(int error, std::string_view name)
{
    OpenResult result;
    switch (error) {
    case EACCES:
    case EPERM:
        result.status = OpenStatus::Denied;
        break;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        result.status = OpenStatus::Vanished;
        break;
    default:
        result.status = OpenStatus::Failed;
        break;
    }
    result.error = describe(error, name);
    return result;
}

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The fixed head of a getdents64 record, read without type-punning the buffer.
template <class T> T field(const char *record, std::size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

} // namespace

LinuxDirectoryListing::LinuxDirectoryListing()
{
    raiseOpenFileLimit();
}

LinuxDirectoryListing::~LinuxDirectoryListing()
{
    for (std::size_t fd = 0; fd < m_slots.size(); ++fd) {
        if (m_slots[fd].open)
            ::close(int(fd));
    }
}

OpenResult LinuxDirectoryListing::adopt(int fd, dev_t device)
{
    if (std::size_t(fd) >= m_slots.size())
        m_slots.resize(std::size_t(fd) + 1);
    Slot &slot = m_slots[std::size_t(fd)];
    slot.device = device;
    slot.position = 0;
    slot.length = 0;
    slot.open = true;
    slot.ended = false;
    OpenResult result;
    result.status = OpenStatus::Opened;
    result.handle.value = fd;
    return result;
}

LinuxDirectoryListing::Slot *LinuxDirectoryListing::slot(DirHandle dir)
{
    if (!dir.valid() || std::size_t(dir.value) >= m_slots.size() ||
        !m_slots[std::size_t(dir.value)].open)
        return nullptr;
    return &m_slots[std::size_t(dir.value)];
}

OpenResult LinuxDirectoryListing::openRoot(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failure(errno, path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(error, path);
    }
    return adopt(fd, info.st_dev);
}

OpenResult LinuxDirectoryListing::open(DirHandle parent, std::string_view name)
{
    const Slot *from = slot(parent);
    if (!from)
        return failure(EBADF, name);
    // openat needs a terminated name; a name with a slash would walk past this
    // directory, so it is refused like any other invalid name.
    if (name.empty() || name.size() > MaxName || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return failure(name.size() > MaxName ? ENAMETOOLONG : EINVAL, name);
    char terminated[MaxName + 1];
    std::memcpy(terminated, name.data(), name.size());
    terminated[name.size()] = '\0';
    const dev_t device = from->device;

    const int fd =
        ::openat(parent.value, terminated, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failure(errno, name);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(error, name);
    }
    if (info.st_dev != device) {
        ::close(fd);
        OpenResult result;
        result.status = OpenStatus::OtherDevice;
        result.error = describe(EXDEV, name);
        return result;
    }
    return adopt(fd, device);
}

ReadStatus LinuxDirectoryListing::read(DirHandle dir, DirEntry &entry, std::string &error)
{
    Slot *s = slot(dir);
    if (!s) {
        error = systemText(EBADF);
        return ReadStatus::Failed;
    }
    if (s->position >= s->length) {
        if (s->ended)
            return ReadStatus::End;
        if (!s->buffer)
            s->buffer = std::make_unique_for_overwrite<char[]>(BufferSize);
        ssize_t bytes;
        do {
            bytes = ::getdents64(dir.value, s->buffer.get(), BufferSize);
        } while (bytes < 0 && errno == EINTR);
        if (bytes <= 0) {
            s->ended = true;
            s->position = s->length = 0;
            if (bytes == 0)
                return ReadStatus::End;
            error = systemText(errno);
            return ReadStatus::Failed;
        }
        s->position = 0;
        s->length = int(bytes);
    }

    const char *record = s->buffer.get() + s->position;
    s->position += field<unsigned short>(record, offsetof(dirent64, d_reclen));
    const char *name = record + offsetof(dirent64, d_name);
    entry.name = std::string_view(name, std::strlen(name));
    entry.inode = field<ino64_t>(record, offsetof(dirent64, d_ino));
    entry.device = s->device;
    entry.links = 1;
    entry.size = 0;
    entry.allocated = 0;
    const unsigned char type = field<unsigned char>(record, offsetof(dirent64, d_type));
    if (type == DT_DIR) {
        entry.isDirectory = true;
        return ReadStatus::Entry;
    }

    // glibc's statx falls back to fstatat by itself on kernels without it.
    struct statx info;
    if (::statx(dir.value, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                STATX_TYPE | STATX_SIZE | STATX_INO | STATX_NLINK | STATX_BLOCKS, &info) != 0) {
        if (errno == ENOENT)
            return ReadStatus::Skipped;
        error = describe(errno, entry.name);
        return ReadStatus::Failed;
    }
    entry.isDirectory = S_ISDIR(info.stx_mode);
    entry.size = entry.isDirectory ? 0 : info.stx_size;
    entry.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    entry.inode = info.stx_ino;
    entry.links = info.stx_nlink;
    // stx_blocks counts 512-byte units whatever the filesystem's block size.
    entry.allocated = entry.isDirectory ? 0 : info.stx_blocks * 512;
    return ReadStatus::Entry;
}

bool LinuxDirectoryListing::close(DirHandle dir, std::string &error)
{
    Slot *s = slot(dir);
    if (!s) {
        error = systemText(EBADF);
        return false;
    }
    s->open = false;
    s->position = s->length = 0;
    // Linux releases the descriptor even when close reports an error, so it is
    // never closed twice.
    if (::close(dir.value) != 0) {
        error = systemText(errno);
        return false;
    }
    return true;
}

} // namespace vastrel::platform
