// The few descriptors the readers of a walk hold together to open the next
// directories: which are kept, which are given up and when, and how a
// directory whose descriptor went is opened again.

#include "platform/readahead/Descriptors.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace vastrel::platform::readahead {

using namespace dircalls;

namespace {

// How far below a directory a held descriptor may lie for the directory to
// be opened again from it through "..".
constexpr std::uint32_t AscendReach = 16;

// Gives up the descriptor `job` holds. A directory with more to read is
// opened again for it, and its reading resumes at the position it reached.
void giveUp(Run &run, const Job &job, const Lock &lock)
{
    const auto held = std::find_if(run.cached.begin(), run.cached.end(),
                                   [&job](const JobRef &cached) { return cached.get() == &job; });
    closeHeld(run, (*held)->fd, lock);
    (*held)->fd = -1;
    (*held)->mustSeek = (*held)->mustSeek || (*held)->more != Job::More::No;
    run.cached.erase(held);
}

// Gives up the least recently used descriptor that no worker is using;
// false when there is none.
bool evictOne(Run &run, const Lock &lock)
{
    const Job *oldest = nullptr;
    for (const JobRef &held : run.cached) {
        if (held->pins == 0 && (!oldest || held->lastUse < oldest->lastUse))
            oldest = held.get();
    }
    if (!oldest)
        return false;
    giveUp(run, *oldest, lock);
    return true;
}

// The process has no descriptor left although the workers hold fewer than
// they may: gives up an unused one, and from then on holds no more than
// `held`, what it could hold. False when none can be given up.
bool makeRoom(Run &run, int held, const Lock &lock)
{
    if (!evictOne(run, lock))
        return false;
    run.descriptors = std::max(2, std::min(run.descriptors, held));
    return true;
}

// Opens a directory as openReserved() does, with a descriptor reserved for
// it here. Under the lock, let go meanwhile.
int openCounted(Context &c, Lock &lock, int at, const char *name, bool below, int &error)
{
    reserve(c.run, lock);
    unlock(c, lock);
    const int fd = openReserved(c, lock, at, name, below, error);
    lock.lock();
    if (fd < 0)
        --c.run.held; // the reservation, which no descriptor took
    return fd;
}

void pin(Run &run, Job &job, const Lock &)
{
    ++job.pins;
    ++run.pinned;
    job.lastUse = ++run.clock;
}

// Whether other workers are using, opening or closing descriptors now.
bool othersUseDescriptors(const Run &run, const Lock &)
{
    return run.pinned > 0 || run.held.load() > int(run.cached.size());
}

} // namespace

void closeHeld(Run &run, int fd, const Lock &)
{
    try {
        run.closing.push_back(fd);
    } catch (const std::bad_alloc &) {
        ::close(fd);
        --run.held;
        run.released.fetch_add(1);
    }
}

void reserve(Run &run, const Lock &lock)
{
    while (run.held - int(run.closing.size()) >= run.descriptors && evictOne(run, lock)) {
    }
    const int held = ++run.held - int(run.closing.size());
    run.mostHeld = std::max(run.mostHeld, held);
}

int openReserved(Context &c, Lock &lock, int at, const char *name, bool below, int &error)
{
    assert(!lock.owns_lock());
    for (;;) {
        if (!c.going()) {
            error = ECANCELED;
            return -1;
        }
        const int fd = openDirectory(at, name, below, c.run.openat2);
        error = fd < 0 ? errno : 0;
        if (fd >= 0 || (error != EMFILE && error != ENFILE))
            return fd;
        lock.lock();
        const bool freed =
            makeRoom(c.run, c.run.held - 1, lock); // the reservation is no descriptor yet
        unlock(c, lock);
        if (!freed)
            return -1;
    }
}

void unpin(Run &run, const JobRef &job, const Lock &lock)
{
    --run.pinned;
    run.released.fetch_add(1);
    if (--job->pins > 0 || !run.cancelled || job->fd < 0)
        return;
    giveUp(run, *job, lock);
}

bool hold(Run &run, const JobRef &job, int fd, const Lock &lock)
{
    if (job->fd >= 0) {
        closeHeld(run, fd, lock);
    } else {
        try {
            run.cached.push_back(job);
        } catch (const std::bad_alloc &) {
            closeHeld(run, fd, lock);
            return false;
        }
        job->fd = fd;
    }
    pin(run, *job, lock);
    return true;
}

int acquire(Context &c, Lock &lock, const JobRef &dir)
{
    Run &run = c.run;
    if (dir->fd >= 0) {
        pin(run, *dir, lock);
        return dir->fd;
    }

    // A held descriptor a few levels below, or the nearest one above.
    JobRef from;
    std::uint32_t distance = 0;
    for (const JobRef &held : run.cached) {
        if (held->depth <= dir->depth || held->depth - dir->depth > AscendReach ||
            (from && held->depth - dir->depth >= distance))
            continue;
        const Job *up = held.get();
        while (up && up->depth > dir->depth)
            up = up->parent.get();
        if (up == dir.get()) {
            from = held;
            distance = held->depth - dir->depth;
        }
    }
    std::vector<JobRef> way; // the directories to open, in order
    const bool ascending = bool(from);
    try {
        if (ascending) {
            for (JobRef up = from->parent; up.get() != dir.get(); up = up->parent)
                way.push_back(up);
            way.push_back(dir);
        } else {
            for (JobRef up = dir; up; up = up->parent) {
                if (up->fd >= 0) {
                    from = up;
                    break;
                }
                way.push_back(up);
            }
            std::reverse(way.begin(), way.end());
        }
    } catch (const std::bad_alloc &) {
        return -ENOMEM;
    }
    if (from)
        pin(run, *from, lock);

    JobRef at = from;
    for (const JobRef &next : way) {
        int error = 0;
        const char *name = ascending ? ".." : next->name.c_str();
        const bool below = next->parent != nullptr;
        const int fd = openCounted(c, lock, at ? at->fd : AT_FDCWD, name, below, error);
        if (fd >= 0) {
            Identity id;
            unlock(c, lock);
            if (!c.call([&] { error = identify(fd, id); }))
                error = ECANCELED;
            lock.lock();
            if (!error && !(id == next->id))
                error = ENOENT; // another directory stands there now
            if (error)
                closeHeld(run, fd, lock);
        }
        if (at)
            unpin(run, at, lock);
        if (error)
            return -error;
        if (!hold(run, next, fd, lock))
            return -ENOMEM;
        at = next;
    }
    return dir->fd;
}

void openedInParent(Run &run, const Job &job, const Lock &lock)
{
    Job *parent = job.parent.get();
    if (!parent || !job.inListing || parent->unopened == 0 || --parent->unopened > 0 ||
        parent->fd < 0 || parent->pins > 0 || parent->more != Job::More::No)
        return;
    giveUp(run, *parent, lock);
}

bool mayWaitForDescriptor(const Run &run, const Job &job, int error, const Lock &lock)
{
    if ((error != EMFILE && error != ENFILE) || run.cancelled)
        return false;
    if (!othersUseDescriptors(run, lock) && (job.retriedAlone || run.cached.empty()))
        return false;
    // A job out of the walk's order is queued again only as the urgent one.
    return job.stackAt != Job::NotStacked || !run.urgent;
}

void waitForDescriptor(Run &run, Lock &lock, const JobRef &job)
{
    const std::uint64_t seen = run.released.load();
    if (job->more == Job::More::Reading)
        job->more = Job::More::Queued; // its next chunk
    else
        job->state.store(Job::State::Queued);
    if (job->stackAt != Job::NotStacked)
        ++run.queued;
    else
        run.urgent = job;
    if (!othersUseDescriptors(run, lock)) {
        job->retriedAlone = true;
        while (evictOne(run, lock)) {
        }
        return;
    }
    // Woken by no one in particular: those who let a descriptor go do not
    // know who waits, so the wait looks again now and then.
    while (!run.cancelled && othersUseDescriptors(run, lock) && run.released.load() == seen)
        run.work.wait_for(lock, std::chrono::milliseconds(2));
}

} // namespace vastrel::platform::readahead
