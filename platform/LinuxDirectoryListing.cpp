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

// The directories of a Linux listing: their table, the descriptors they hold
// and give up as a walk goes deeper, how they are taken back, where their
// reading resumes, and their read buffers.

int LinuxDirectoryListing::newLevel(int fd, int parent, std::string name, const Identity &id)
{
    int index;
    if (!m_freeLevels.empty()) {
        index = m_freeLevels.back();
        m_freeLevels.pop_back();
        m_levels[std::size_t(index)] = Level{};
    } else {
        index = int(m_levels.size());
        m_levels.grow();
    }
    Level &l = m_levels[std::size_t(index)];
    l.fd = fd;
    l.parent = parent;
    l.open = true;
    l.id = id;
    l.name = std::move(name);
    l.lastUse = ++m_clock;
    ++m_openLevels;
    hold(index);
    return index;
}

LinuxDirectoryListing::Level *LinuxDirectoryListing::level(DirHandle dir)
{
    if (!dir.valid() || std::size_t(dir.value) >= m_levels.size() ||
        !m_levels[std::size_t(dir.value)].open)
        return nullptr;
    return &m_levels[std::size_t(dir.value)];
}

void LinuxDirectoryListing::hold(int index)
{
    m_held.push_back(index);
    m_mostHeld = std::max(m_mostHeld, int(m_held.size()));
}

// Closes the descriptor of `index` and drops its records; what it still has
// to read is read again when it is taken back.
void LinuxDirectoryListing::giveUp(int index)
{
    Level &l = m_levels[std::size_t(index)];
    const bool recordsLeft = l.buffer && l.position < l.length;
    if (!l.ended || recordsLeft) {
        l.mustResume = true;
        if (l.buffer && l.lastRecord >= 0)
            l.lastName.assign(records::name(l.buffer.get() + l.lastRecord));
    }
    releaseBuffer(l);
    ::close(l.fd);
    l.fd = -1;
    m_held.erase(std::find(m_held.begin(), m_held.end(), index));
}

// Gives up the descriptor used least recently, but not that of `keep1` or
// `keep2`; false when there is none to give up.
bool LinuxDirectoryListing::giveUpOne(int keep1, int keep2)
{
    int oldest = -1;
    for (const int index : m_held) {
        if (index == keep1 || index == keep2)
            continue;
        if (oldest < 0 ||
            m_levels[std::size_t(index)].lastUse < m_levels[std::size_t(oldest)].lastUse)
            oldest = index;
    }
    if (oldest < 0)
        return false;
    giveUp(oldest);
    return true;
}

void LinuxDirectoryListing::makeRoom(int needed, int keep1, int keep2)
{
    while (int(m_held.size()) + needed > m_room && giveUpOne(keep1, keep2)) {
    }
}

// Takes back the descriptor of `index` and its place in the listing; 0 or
// the error that prevented it.
int LinuxDirectoryListing::reacquire(int index)
{
    if (m_levels[std::size_t(index)].fd < 0) {
        if (const int error = reopenDownward(index))
            return error;
    }
    return m_levels[std::size_t(index)].mustResume ? resume(index) : 0;
}

// Opens `index` again from its nearest ancestor that holds a descriptor (or
// from the top's path), one name at a time, checking that every directory on
// the way is the one that was there.
int LinuxDirectoryListing::reopenDownward(int index)
{
    std::vector<int> chain; // the levels to open, deepest first
    int from = -1;
    for (int i = index;;) {
        chain.push_back(i);
        const int up = m_levels[std::size_t(i)].parent;
        if (up < 0)
            break;
        if (m_levels[std::size_t(up)].fd >= 0) {
            from = up;
            break;
        }
        i = up;
    }
    makeRoom(2, index, from);
    int fd = -1; // the descriptor last opened on the way
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Level &l = m_levels[std::size_t(*it)];
        const int next = l.parent < 0 ? openRetrying(AT_FDCWD, l.name.c_str(), false, index, from)
                                      : openRetrying(fd >= 0 ? fd : m_levels[std::size_t(from)].fd,
                                                     l.name.c_str(), true, index, from);
        int error = next < 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        Identity id;
        if (!error && (error = identify(next, id)) == 0 && !(id == l.id))
            error = ENOENT;
        if (error) {
            if (next >= 0)
                ::close(next);
            return error;
        }
        fd = next;
    }
    Level &l = m_levels[std::size_t(index)];
    l.fd = fd;
    hold(index);
    return 0;
}

// Takes back the descriptor of the parent `parentIndex` through ".." of the
// child `childIndex`, which is about to close. Keeps the way up open at any
// depth; a parent that is not the same directory any more is left to
// reopenDownward().
void LinuxDirectoryListing::ascend(int parentIndex, int childIndex)
{
    makeRoom(1, parentIndex, childIndex);
    const int fd =
        openRetrying(m_levels[std::size_t(childIndex)].fd, "..", true, parentIndex, childIndex);
    if (fd < 0)
        return;
    Identity id;
    if (identify(fd, id) != 0 || !(id == m_levels[std::size_t(parentIndex)].id)) {
        ::close(fd);
        return;
    }
    m_levels[std::size_t(parentIndex)].fd = fd;
    hold(parentIndex);
}

// Positions a directory just taken back (its descriptor fresh, at the start)
// after the record it passed last. An unchanged directory lists the same
// record at the same position again, whether the filesystem keeps positions
// across opens or counts them (overlayfs, FUSE): that record is read there
// and checked by name and inode. If the directory changed, the record is
// looked for from the start (where positions count, the entries before it may
// have changed); if it is gone, reading goes on after its old position.
int LinuxDirectoryListing::resume(int index)
{
    Level &l = m_levels[std::size_t(index)];
    l.mustResume = false;
    const std::uint64_t passed = l.passed;
    const std::string name = std::move(l.lastName);
    const std::uint64_t inode = l.lastInode;
    const std::int64_t at = l.lastAt;
    const std::int64_t after = l.cursor;
    l.lastName.clear();
    l.position = l.length = 0;
    l.lastRecord = -1;
    l.ended = false;
    l.cursor = 0;
    l.passed = 0;
    if (passed == 0)
        return 0;

    const auto same = [&](const char *record) {
        return record && m_levels[std::size_t(index)].lastInode == inode &&
               name == records::name(record);
    };
    int error = 0;
    bool moved = false;
    if (at != 0 && seek(index, at)) {
        moved = true;
        m_levels[std::size_t(index)].passed = passed - 1;
        if (same(nextRecord(index, error)))
            return 0;
    }
    if (moved && !seek(index, 0))
        return errno;
    m_levels[std::size_t(index)].passed = 0;
    while (const char *record = nextRecord(index, error)) {
        if (same(record))
            return 0;
    }
    if (error)
        return error;
    if (seek(index, after)) {
        m_levels[std::size_t(index)].passed = passed;
        return 0;
    }
    return 0; // read to its end: the rest is not read twice
}

// Moves the reading of `index` to the directory position `position`, the
// start or one the filesystem reported.
bool LinuxDirectoryListing::seek(int index, std::int64_t position)
{
    Level &l = m_levels[std::size_t(index)];
    if (::lseek(l.fd, off_t(position), SEEK_SET) != off_t(position))
        return false;
    l.position = l.length = 0;
    l.lastRecord = -1;
    l.ended = false;
    l.cursor = position;
    return true;
}

// Reads records into the buffer of `index` until it is nearly full or the
// directory ends; 0, or the error of the first read.
int LinuxDirectoryListing::fill(int index)
{
    Level &l = m_levels[std::size_t(index)];
    if (!l.buffer)
        l.buffer.reset(takeBuffer());
    l.position = l.length = 0;
    l.lastRecord = -1;
    while (records::BufferSize - l.length >= records::MinRoom) {
        const ssize_t bytes = ::getdents64(l.fd, l.buffer.get() + l.length,
                                           std::size_t(records::BufferSize - l.length));
        if (bytes < 0) {
            if (errno == EINTR)
                continue;
            // What was read comes first; a lasting failure shows at the next fill.
            if (l.length > 0)
                break;
            l.ended = true;
            return errno;
        }
        if (bytes == 0) {
            l.ended = true;
            break;
        }
        l.length += int(bytes);
    }
    return 0;
}

// Passes the next record of `index`, reading more as needed: the record, or
// nullptr at the end (`error` 0) or when reading failed (`error` set).
const char *LinuxDirectoryListing::nextRecord(int index, int &error)
{
    Level &l = m_levels[std::size_t(index)];
    error = 0;
    if (l.position >= l.length) {
        if (l.ended)
            return nullptr;
        error = fill(index);
        if (error != 0 || l.length == 0)
            return nullptr;
    }
    return pass(l);
}

// Passes the record at hand in the buffer of `l`.
const char *LinuxDirectoryListing::pass(Level &l)
{
    const char *record = l.buffer.get() + l.position;
    l.lastRecord = l.position;
    l.position += records::length(record);
    l.lastAt = l.cursor;
    l.cursor = records::next(record);
    l.lastInode = records::inode(record);
    ++l.passed;
    return record;
}

char *LinuxDirectoryListing::takeBuffer()
{
    if (m_spare.empty())
        return std::make_unique_for_overwrite<char[]>(records::BufferSize).release();
    char *buffer = m_spare.back().release();
    m_spare.pop_back();
    return buffer;
}

// Keeps the buffer for reuse until the walk ends: no more are made than
// directories hold at once, which hold descriptors, so never more than the
// descriptors held at most. A name handed out from `l` stays readable until
// the buffer is filled again.
void LinuxDirectoryListing::releaseBuffer(Level &l)
{
    if (l.buffer)
        m_spare.push_back(std::move(l.buffer));
    l.position = l.length = 0;
    l.lastRecord = -1;
}

} // namespace vastrel::platform
