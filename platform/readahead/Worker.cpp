// The reader threads' work on a walk: which directory each reads next, and
// how it reads one chunk by chunk.

#include "platform/readahead/Worker.h"

#include "platform/LinuxDirentRecords.h"
#include "platform/readahead/Context.h"
#include "platform/readahead/Descriptors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <new>
#include <unistd.h>

namespace vastrel::platform::readahead {

using namespace dircalls;

namespace {

// The memory of one job, besides its name and listing.
constexpr std::size_t JobBytes = sizeof(Job) + 32;

// The text of the failure `error` at the path `path()` makes: the system's
// text and the path; without the memory for them, the system's text alone,
// or none. Never throws, so a failure is told whatever memory is left.
template <class Path> std::string failureText(int error, const Path &path) noexcept
{
    try {
        return describe(error, path());
    } catch (const std::bad_alloc &) {
    }
    try {
        return systemText(error);
    } catch (const std::bad_alloc &) {
    }
    return {};
}

// How `job` could not be opened: the failure `error` of opening it in its
// parent (or of taking back the parent's descriptor), or, when `opened`, of
// examining it once open.
void failed(Job &job, int error, bool opened = false)
{
    job.status = statusOf(error, opened);
    // Named by the parent's path and the name.
    job.error = failureText(
        error, [&job] { return job.parent ? pathOf(*job.parent, job.name) : job.name; });
}

// getdents64 of `fd` into `into`, again where a signal broke it off and the
// walk goes on: the bytes read, 0 at the directory's end, or -1 with errno
// set (EINTR when the walk ended).
long readRecords(const Context &c, int fd, char *into, int room)
{
    long bytes;
    do
        bytes = ::getdents64(fd, into, std::size_t(room));
    while (bytes < 0 && errno == EINTR && c.going());
    return bytes;
}

// Reads the next chunk of the entries of the open directory `fd` of `job`
// into `listing`: getdents64 until `room` bytes of the read buffer are nearly
// full or the directory ends, then a statx of every entry but the
// subdirectories (told by their type). The names all come first so that the
// chunk is made at its final size and filled in place. Called inside the
// worker's system calls; false when the walk ended first.
bool fillChunk(Context &c, const JobRef &job, int fd, Listing &listing, int room)
{
    char *const dents = c.dents;
    int dentBytes = 0;
    bool ended = false;
    while (room - dentBytes >= records::MinRoom) {
        if (!c.going())
            return false;
        const long bytes = readRecords(c, fd, dents + dentBytes, room - dentBytes);
        if (bytes < 0) {
            const int error = errno;
            if (error == EINTR)
                return false; // the walk ended
            // What was read comes first; a lasting failure shows at the next chunk.
            if (dentBytes > 0)
                break;
            ended = true;
            listing.ending = notFoundAgain(error) ? ReadStatus::Vanished : ReadStatus::Failed;
            if (listing.ending == ReadStatus::Failed)
                listing.endingError = failureText(error, [&job] { return pathOf(*job); });
            break;
        }
        if (bytes == 0) {
            ended = true;
            break;
        }
        dentBytes += int(bytes);
    }
    listing.last = ended;

    std::size_t size = 0;
    std::size_t subdirectories = 0;
    std::int64_t cursor = job->cursor;
    std::int64_t lastAt = job->lastAt;
    const char *last = nullptr;
    std::uint64_t entries = 0;
    for (int at = 0; at < dentBytes; at += records::length(dents + at)) {
        size += itemBytes(std::strlen(records::name(dents + at)));
        subdirectories += records::type(dents + at) == DT_DIR;
        lastAt = cursor;
        last = dents + at;
        cursor = records::next(last);
        ++entries;
    }
    listing.records = c.run.pool->take(size, listing.capacity);
    listing.children.reserve(subdirectories);
    char *item = listing.records.get();
    for (int at = 0; at < dentBytes; at += records::length(dents + at)) {
        const char *record = dents + at;
        const char *name = records::name(record);
        ItemHead head;
        head.nameLength = std::uint32_t(std::strlen(name));
        head.inode = records::inode(record);
        head.device = job->id.device;
        head.isDirectory = records::type(record) == DT_DIR;
        head.status = std::uint8_t(ReadStatus::Entry);
        head.extra = NoExtra;
        if (!head.isDirectory) {
            DirEntry entry;
            if (!c.going())
                return false;
            const int error = statEntry(fd, name, job->id, entry);
            if (error == ENOENT) {
                head.status = std::uint8_t(ReadStatus::Skipped);
            } else if (error) {
                head.status = std::uint8_t(ReadStatus::Failed);
                head.extra = std::uint32_t(listing.errors.size());
                listing.errors.push_back(
                    describe(error, pathOf(*job, std::string_view(name, head.nameLength))));
            } else {
                head.isDirectory = entry.isDirectory;
                head.size = entry.size;
                head.device = entry.device;
                head.inode = entry.inode;
                head.links = entry.links;
                head.allocated = entry.allocated;
            }
        }
        if (head.status == std::uint8_t(ReadStatus::Entry) && head.isDirectory &&
            !isDotOrDotDot(std::string_view(name, head.nameLength))) {
            auto child = std::make_shared<Job>();
            child->parent = job;
            child->name.assign(name, head.nameLength);
            child->depth = job->depth + 1;
            child->inListing = true;
            head.extra = std::uint32_t(listing.children.size());
            listing.children.push_back(std::move(child));
        }
        std::memcpy(item, &head, sizeof head);
        std::memcpy(item + sizeof head, name, head.nameLength);
        item += itemBytes(head.nameLength);
    }
    listing.size = size;
    listing.cost =
        listing.capacity + listing.children.size() * JobBytes + listing.endingError.size();
    for (const JobRef &child : listing.children)
        listing.cost += child->name.size();
    for (const std::string &text : listing.errors)
        listing.cost += text.size() + sizeof text;
    // Where the reading goes on, changed last: a chunk that throws on its
    // way leaves it as it was, to be read again from the same place.
    if (last) {
        job->lastName.assign(records::name(last));
        job->lastInode = records::inode(last);
        job->lastAt = lastAt;
        job->cursor = cursor;
        job->entriesRead += entries;
    }
    return true;
}

// Reads the next chunk of `job` as fillChunk() does. When its memory cannot
// be had, the chunk is read again from where it began in half the room, and
// so on down to the room of one record, before the folder is given up
// (std::bad_alloc): a few entries at a time, it is still read whole.
bool readChunk(Context &c, const JobRef &job, int fd, Listing &listing)
{
    const std::int64_t start = job->cursor;
    for (int room = records::BufferSize;; room /= 2) {
        try {
            return fillChunk(c, job, fd, listing, room);
        } catch (const std::bad_alloc &) {
            listing = {};
            if (!c.going())
                return false;
            if (room / 2 < records::MinRoom || ::lseek(fd, off_t(start), SEEK_SET) != off_t(start))
                throw;
        }
    }
}

// Whether the directory of `job` (opened, its identity known) is one of the
// few just above it. The walk does not enter such a directory (it would
// contain itself), so it is handed over unread: reading it would read the
// same directories ahead again, level after level, and nothing else.
bool repeatsAnAncestor(const Job &job)
{
    constexpr int Nearest = 8; // a loop further up is found by the walk, once
    int step = 0;
    for (const Job *up = job.parent.get(); up && step < Nearest; up = up->parent.get(), ++step) {
        if (up->id.device == job.id.device && up->id.inode == job.id.inode)
            return true;
    }
    return false;
}

// What became of a job a worker took.
enum class JobOutcome {
    Read,     // read (or failed) and the worker's to hand over
    Requeued, // no descriptor was left for it: queued again, and from the moment the
              // worker waited, another worker may have taken it, so this one must not
              // touch it again
    Ended,    // the walk ended first
};

// Opens the directory of `job` and reads it whole, then keeps its descriptor
// when it has subdirectories to open; or, when no descriptor was left, queues
// it again.
JobOutcome readJob(Context &c, Lock &lock, const JobRef &job)
{
    Run &run = c.run;
    const JobRef &parent = job->parent;
    int at = AT_FDCWD;
    if (parent) {
        at = acquire(c, lock, parent);
        if (at < 0) {
            if (run.cancelled)
                return JobOutcome::Ended;
            if (mayWaitForDescriptor(run, *job, -at, lock)) {
                waitForDescriptor(run, lock, job);
                return JobOutcome::Requeued;
            }
            failed(*job, -at);
            openedInParent(run, *job, lock);
            return JobOutcome::Read;
        }
    }
    // One stretch without the lock for all the system calls of a directory;
    // the parent's descriptor stays pinned meanwhile.
    reserve(run, lock);
    unlock(c, lock);
    int error = ECANCELED;
    int fd = -1;
    bool kept = false;         // the descriptor is kept for opening the subdirectories
    bool notDirectory = false; // listed as a directory, it is none: examined as what it is
    if (c.going()) {
        fd = openReserved(c, lock, at, job->name.c_str(), parent != nullptr, error);
        notDirectory = fd < 0 && parent && c.going() &&
                       notADirectory(error, at, job->name.c_str(), parent->id, job->examined);
        if (fd >= 0) {
            Identity id;
            error = c.going() ? identify(fd, id) : ECANCELED;
            if (!error && parent && !parent->id.sameMount(id))
                error = EXDEV; // a mount point: another filesystem, or a bind mount
            if (!error) {
                job->id = id;
                job->status = OpenStatus::Opened;
                try {
                    if (run.beforeRead && c.going())
                        run.beforeRead(pathOf(*job));
                    if (!repeatsAnAncestor(*job) && !readChunk(c, job, fd, job->listing))
                        error = ECANCELED;
                } catch (const std::bad_alloc &) {
                    // Not even a few entries fit in the memory left: the
                    // folder fails, the walk goes on.
                    Listing dropped = std::move(job->listing);
                    job->listing = {};
                    error = ENOMEM;
                }
                job->cost = job->listing.cost;
            }
            // Kept for opening the subdirectories and reading the next chunks.
            kept = !error && (!job->listing.children.empty() || !job->listing.last);
            if (!kept)
                ::close(fd);
        }
    }
    if (!kept)
        --run.held; // closed, or never opened
    lock.lock();
    if (parent)
        unpin(run, parent, lock);
    const bool again = fd < 0 && mayWaitForDescriptor(run, *job, error, lock);
    if (!run.cancelled && error != ECANCELED && !again)
        openedInParent(run, *job, lock);
    if (run.cancelled || error == ECANCELED) {
        if (kept)
            closeHeld(run, fd, lock);
        return JobOutcome::Ended;
    }
    if (again) {
        waitForDescriptor(run, lock, job);
        return JobOutcome::Requeued;
    }
    if (notDirectory) {
        job->status = OpenStatus::NotDirectory;
        return JobOutcome::Read;
    }
    if (error) {
        failed(*job, error, fd >= 0);
        return JobOutcome::Read;
    }
    if (kept) {
        if (hold(run, job, fd, lock))
            unpin(run, job, lock);
        else
            job->mustSeek = !job->listing.last; // opened again for its next chunk
    }
    return JobOutcome::Read;
}

// Moves `fd`, the descriptor of `job` opened anew with more of it to read,
// past the entry read last, and keeps where that is now. A directory whose
// entries are as they were lists that entry at the same position again,
// whether the filesystem keeps positions across opens (ext4, tmpfs) or counts
// them anew (overlayfs): it is read there and checked by name and inode.
// Otherwise it is looked for from the start, as entries before it may have
// come or gone where positions count, among as many entries as were read and
// a buffer's worth more (a folder that changes without end is not searched
// for ever); if it is not found, reading goes on at its old position. 0, or
// the error. Outside the run's lock.
int resume(Context &c, Job &job, int fd)
{
    // Entries looked at beyond those read before the entry is given up for gone.
    constexpr std::uint64_t LookBeyond = records::BufferSize / 24;
    const auto seek = [fd](std::int64_t at) {
        return ::lseek(fd, off_t(at), SEEK_SET) == off_t(at) ? 0 : errno;
    };
    const auto same = [&job](const char *record) {
        return records::inode(record) == job.lastInode && job.lastName == records::name(record);
    };
    const auto fill = [&c, fd](int room) { return readRecords(c, fd, c.dents, room); };
    // Reading goes on after `record`, which begins at `at`.
    const auto after = [&job, &seek](const char *record, std::int64_t at) {
        job.lastAt = at;
        job.cursor = records::next(record);
        return seek(job.cursor);
    };
    if (job.cursor == 0)
        return 0;
    if (job.lastAt != 0) {
        if (const int error = seek(job.lastAt))
            return error;
        if (fill(records::MinRoom) > 0 && same(c.dents))
            return after(c.dents, job.lastAt);
        if (const int error = seek(0))
            return error;
    }
    std::int64_t at = 0; // where the next record begins
    for (std::uint64_t looked = 0; c.going() && looked <= job.entriesRead + LookBeyond;) {
        const long bytes = fill(records::BufferSize);
        if (bytes < 0)
            return errno;
        if (bytes == 0)
            break;
        for (long next = 0; next < bytes; next += records::length(c.dents + next), ++looked) {
            const char *record = c.dents + next;
            if (same(record))
                return after(record, at);
            at = records::next(record);
        }
    }
    return seek(job.cursor);
}

// Reads the next chunk of `job`, a directory handed to the walk in part, into
// `chunk`: from its descriptor, or from one opened again (through the way
// acquire() takes) and moved past the entry read last; or, when no
// descriptor was left, queues it again as readJob() does.
JobOutcome readMore(Context &c, Lock &lock, const JobRef &job, Listing &chunk)
{
    Run &run = c.run;
    const int fd = acquire(c, lock, job);
    if (fd < 0) {
        if (run.cancelled)
            return JobOutcome::Ended;
        if (!job->abandoned && mayWaitForDescriptor(run, *job, -fd, lock)) {
            waitForDescriptor(run, lock, job);
            return JobOutcome::Requeued;
        }
        chunk.ending = notFoundAgain(-fd) ? ReadStatus::Vanished : ReadStatus::Failed;
        if (chunk.ending == ReadStatus::Failed)
            chunk.endingError = failureText(-fd, [&job] { return pathOf(*job); });
        return JobOutcome::Read;
    }
    const bool seek = job->mustSeek;
    job->mustSeek = false;
    unlock(c, lock);
    bool read = false;
    if (c.going()) {
        if (const int error = seek ? resume(c, *job, fd) : 0) {
            chunk.ending = ReadStatus::Failed;
            chunk.endingError = failureText(error, [&job] { return pathOf(*job); });
            read = true;
        } else {
            try {
                read = readChunk(c, job, fd, chunk);
            } catch (const std::bad_alloc &) {
                // Not even a few entries fit in the memory left: the rest
                // of the folder fails.
                Listing dropped = std::move(chunk);
                chunk = {};
                chunk.ending = ReadStatus::Failed;
                chunk.endingError = failureText(ENOMEM, [&job] { return pathOf(*job); });
                read = true;
            }
        }
    }
    lock.lock();
    unpin(run, job, lock);
    return read && !run.cancelled ? JobOutcome::Read : JobOutcome::Ended;
}

// What a reader's step came to.
enum class Step {
    Worked, // read a directory or a chunk, or found no descriptor for it and queued it again
    Idle,   // found nothing to read
    Ended,  // the walk ended first
};

// One step of a reader: takes the next job (only the one the walk waits for
// when `hurriedOnly`), reads one directory or one chunk of one, and hands it
// over. Under the run's lock.
Step step(Context &c, Lock &lock, bool hurriedOnly)
{
    Run &run = c.run;
    if (!run.closing.empty()) {
        unlock(c, lock);
        lock.lock();
        return Step::Worked;
    }
    JobRef job = run.nextJob(hurriedOnly, lock);
    if (!job)
        return Step::Idle;
    if (job->more == Job::More::Reading) {
        if (!run.roomForChunk(*job, lock)) {
            // Queued again, to be read once the walk has taken a chunk of it
            // (or memory is found): the reader waits for room meanwhile.
            job->more = Job::More::Queued;
            ++run.queued;
            return Step::Idle;
        }
        Listing chunk;
        const JobOutcome outcome = readMore(c, lock, job, chunk);
        if (outcome == JobOutcome::Requeued)
            return Step::Worked; // read again by whoever comes first
        if (outcome == JobOutcome::Ended || run.cancelled)
            return Step::Ended;
        c.wakeWorkers = std::min(c.wakeWorkers + run.publishMore(job, chunk, lock), run.idle);
        c.checkWalk(lock);
        return Step::Worked;
    }
    const JobOutcome outcome = readJob(c, lock, job);
    if (outcome == JobOutcome::Requeued)
        return Step::Worked; // read again by whoever comes first; no longer this reader's
    if (outcome == JobOutcome::Ended || run.cancelled) {
        // Its subdirectories would keep it alive through their parent.
        const Listing dropped = std::move(job->listing);
        return Step::Ended;
    }
    // Woken once the lock is let go, before this reader's next system call.
    c.wakeWorkers = std::min(c.wakeWorkers + run.publish(job, lock), run.idle);
    c.checkWalk(lock);
    return Step::Worked;
}

} // namespace

void workerMain(std::shared_ptr<Run> run)
{
    ReadBuffers buffers;
    Context c(*run, buffers);
    Lock lock(run->mutex);
    while (!run->cancelled) {
        const Step done = step(c, lock, false);
        if (done == Step::Ended)
            break;
        if (done == Step::Idle) {
            const bool full = run->queued > 0;
            (full ? run->roomWaiters : run->idle) += 1;
            c.checkWalk(lock);
            wake(c);
            run->work.wait(lock);
            (full ? run->roomWaiters : run->idle) -= 1;
        }
    }
}

bool readHurried(Run &run, ReadBuffers &buffers, Lock &lock)
{
    Context c(run, buffers);
    const Step done = step(c, lock, true);
    // Nobody waits on a run without readers; what was closed meanwhile is closed now.
    unlock(c, lock);
    lock.lock();
    return done == Step::Worked;
}

} // namespace vastrel::platform::readahead
