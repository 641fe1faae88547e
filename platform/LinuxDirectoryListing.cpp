#include "platform/LinuxDirectoryListing.h"

#include "platform/LinuxDirectoryCalls.h"
#include "platform/LinuxDirentRecords.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace vastrel::platform {

using namespace dircalls;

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

// openDirectory(), giving up a held descriptor (not those of `keep1` or
// `keep2`) whenever the process has none left, and holding no more than it
// could from then on.
int LinuxDirectoryListing::openRetrying(int at, const char *name, bool below, int keep1, int keep2)
{
    for (;;) {
        const int fd = openDirectory(at, name, below, m_openat2);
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
    return joinPath(names, i >= 0);
}

OpenResult LinuxDirectoryListing::failure(int error, int parent, std::string_view leaf,
                                          bool opened) const
{
    OpenResult result;
    result.status = statusOf(error, opened);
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
        return failure(error, -1, path, true);
    }
    OpenResult result;
    result.status = OpenStatus::Opened;
    result.handle.value = newLevel(fd, -1, path, id);
    result.device = id.device;
    result.inode = id.inode;
    return result;
}

OpenResult LinuxDirectoryListing::open(DirHandle parent, std::string_view name)
{
    if (!level(parent))
        return failure(EBADF, -1, name);
    const int at = parent.value;
    if (!isSingleName(name))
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
    if (fd < 0) {
        const int error = errno;
        OpenResult result;
        if (notADirectory(error, m_levels[std::size_t(at)].fd, m_name.c_str(),
                          m_levels[std::size_t(at)].id, result.entry)) {
            result.status = OpenStatus::NotDirectory;
            return result;
        }
        return failure(error, at, m_name);
    }
    Identity id;
    if (const int error = identify(fd, id)) {
        ::close(fd);
        return failure(error, at, m_name, true);
    }
    if (!m_levels[std::size_t(at)].id.sameMount(id)) {
        ::close(fd);
        return failure(EXDEV, at, m_name);
    }
    OpenResult result;
    result.status = OpenStatus::Opened;
    result.handle.value = newLevel(fd, at, m_name, id);
    result.device = id.device;
    result.inode = id.inode;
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
        if (const int failed = statEntry(here.fd, name, here.id, entry)) {
            if (failed == ENOENT) {
                status = ReadStatus::Skipped;
            } else {
                error = describe(failed, pathOf(index, entry.name));
                status = ReadStatus::Failed;
            }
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
