#include "platform/readahead/Run.h"

#include <cassert>
#include <cerrno>
#include <new>
#include <unistd.h>

namespace vastrel::platform::readahead {

bool Run::worthWaking(const Job &job, const Lock &lock) const
{
    check(lock);
    const bool read =
        job.state == Job::State::Ready ||
        (job.state == Job::State::Taken && (!job.chunks.empty() || job.more == Job::More::No));
    return read && (published >= wakeAt || used >= budget || idle + roomWaiters > 0);
}

namespace {

// Takes `job` out of the run's stack; those below it move up a place.
void unstack(Run &run, Job &job)
{
    const std::size_t at = job.stackAt;
    run.stack.erase(run.stack.begin() + std::ptrdiff_t(at));
    for (std::size_t i = at; i < run.stack.size(); ++i)
        run.stack[i]->stackAt = i;
    job.stackAt = Job::NotStacked;
}

// Takes `job`, read and not taken by the walk, out of the run's `ready`.
void leaveReady(Run &run, Job &job)
{
    if (job.readyAt == Job::NotReady)
        return;
    run.ready[job.readyAt] = std::move(run.ready.back());
    run.ready[job.readyAt]->readyAt = job.readyAt;
    run.ready.pop_back();
    job.readyAt = Job::NotReady;
}

// Whether `job` waits in the stack for a worker: to be read, or to have its
// next chunk read.
bool waitsForWorker(const Job &job)
{
    return job.state == Job::State::Queued || job.more == Job::More::Queued;
}

} // namespace

void Run::hurry(const JobRef &job, const Lock &lock)
{
    check(lock);
    if (waitsForWorker(*job) && urgent != job) {
        urgent = job;
        work.notify_all();
    }
}

JobRef Run::nextJob(bool hurriedOnly, const Lock &lock)
{
    check(lock);
    JobRef job;
    if (urgent) {
        job = std::move(urgent);
        if (!waitsForWorker(*job))
            job.reset();
    }
    if (!job && !hurriedOnly && used < budget) {
        // The topmost queued job: above it only those being read.
        for (std::size_t i = stack.size(); i-- > 0;) {
            if (waitsForWorker(*stack[i])) {
                job = stack[i];
                break;
            }
        }
    }
    if (!job)
        return {};
    if (job->more == Job::More::Queued)
        job->more = Job::More::Reading;
    else
        job->state = Job::State::Reading;
    if (job->stackAt != Job::NotStacked)
        --queued;
    return job;
}

namespace {

// Makes room in `run` for publishing a listing with `children`
// subdirectories, so that publishing it allocates nothing more under the
// lock; false, with nothing changed, when the memory is not there.
bool roomToPublish(Run &run, std::size_t children)
{
    try {
        run.ready.reserve(run.ready.size() + 1);
        run.stack.reserve(run.stack.size() + children + 1);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Turns `listing` into the end of a reading that failed for want of memory:
// what was read goes, and with it the subdirectories that would have been queued.
void outOfMemory(Listing &listing, const Job &job)
{
    listing = {};
    listing.ending = ReadStatus::Failed;
    try {
        listing.endingError = dircalls::describe(ENOMEM, pathOf(job));
    } catch (const std::bad_alloc &) {
        // The failure goes without its text.
    }
}

} // namespace

int Run::publish(const JobRef &job, const Lock &lock)
{
    check(lock);
    if (job->forgotten) {
        // The walk will not take it: nothing of it is handed over.
        const Listing dropped = std::move(job->listing);
        job->listing = {};
        job->state = Job::State::Ready;
        if (job->stackAt != Job::NotStacked)
            unstack(*this, *job);
        return 0;
    }
    bool room = roomToPublish(*this, job->listing.children.size());
    if (room && !job->listing.last) {
        try {
            job->chunks.reserve(1);
        } catch (const std::bad_alloc &) {
            room = false;
        }
    }
    if (!room) {
        // Read, but no memory to queue what it holds: the folder fails and
        // the walk goes on, as with a listing too big to read.
        Listing dropped = std::move(job->listing);
        job->listing = {};
        job->cost = 0;
        job->status = OpenStatus::Failed;
        job->error.clear();
        try {
            job->error = dircalls::describe(ENOMEM, pathOf(*job));
        } catch (const std::bad_alloc &) {
        }
    }
    // Without room even for its place among those read, it goes without one:
    // the walk takes it all the same.
    if (ready.size() < ready.capacity()) {
        job->readyAt = ready.size();
        ready.push_back(job);
    }
    used += job->cost;
    mostUsed = std::max(mostUsed, used);
    ++published;
    // The subdirectories take the job's place in the stack, the first on
    // top: in the walk's order they come right after it, before everything
    // below it and after everything above it (the subdirectories of jobs
    // that come before it, published meanwhile). A job not in the stack (one
    // the walk asked for by a name read elsewhere) is needed now: its
    // subdirectories go on top.
    // A directory with more to read keeps its place below them: its next
    // chunk comes after them in the walk's order.
    const std::vector<JobRef> &children = job->listing.children;
    job->unopened += std::uint32_t(children.size());
    std::size_t at = stack.size();
    if (job->stackAt != Job::NotStacked) {
        at = job->stackAt;
        stack.erase(stack.begin() + std::ptrdiff_t(at));
        job->stackAt = Job::NotStacked;
    }
    const std::size_t from = at;
    if (!job->listing.last) {
        stack.insert(stack.begin() + std::ptrdiff_t(at), job);
        job->more = Job::More::Queued;
        ++queued;
        ++at;
    }
    stack.insert(stack.begin() + std::ptrdiff_t(at), children.rbegin(), children.rend());
    for (std::size_t i = from; i < stack.size(); ++i)
        stack[i]->stackAt = i;
    const std::size_t added = children.size();
    queued += added;
    // Last: once it reads Ready, the walk may take the listing, read it and
    // let it go without the lock.
    job->state.store(Job::State::Ready, std::memory_order_release);
    // One idle worker for each subdirectory, no more: the others would find
    // nothing to read and go back to sleep.
    return int(std::min(added, std::size_t(idle)));
}

bool Run::roomForChunk(Job &job, const Lock &lock)
{
    check(lock);
    if (job.chunks.size() < job.chunks.capacity())
        return true;
    try {
        job.chunks.reserve(2 * job.chunks.size() + 1);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

int Run::publishMore(const JobRef &job, Listing &chunk, const Lock &lock)
{
    check(lock);
    // The chunk's place among those of the job was made before it was read.
    assert(job->chunks.size() < job->chunks.capacity());
    if (!roomToPublish(*this, chunk.children.size())) {
        // No memory to queue what the chunk holds: the rest of the folder
        // fails, as when a chunk is too big to read.
        outOfMemory(chunk, *job);
    }
    // The job keeps its place in the stack while it has more to read.
    const std::size_t at = job->stackAt;
    if (job->abandoned || chunk.last) {
        stack.erase(stack.begin() + std::ptrdiff_t(at));
        job->stackAt = Job::NotStacked;
        job->more = Job::More::No;
    } else {
        job->more = Job::More::Queued;
        ++queued;
    }
    if (job->abandoned) {
        for (std::size_t i = at; i < stack.size(); ++i)
            stack[i]->stackAt = i;
        return 0;
    }
    const std::vector<JobRef> &children = chunk.children;
    job->unopened += std::uint32_t(children.size());
    const std::size_t above = chunk.last ? at : at + 1;
    stack.insert(stack.begin() + std::ptrdiff_t(above), children.rbegin(), children.rend());
    for (std::size_t i = at; i < stack.size(); ++i)
        stack[i]->stackAt = i;
    const std::size_t added = children.size();
    queued += added;
    used += chunk.cost;
    mostUsed = std::max(mostUsed, used);
    ++published;
    job->chunks.push_back(std::move(chunk));
    return int(std::min(added, std::size_t(idle)));
}

void Run::abandon(const JobRef &job, std::vector<Listing> &dropped, const Lock &lock)
{
    check(lock);
    for (Listing &chunk : job->chunks) {
        used -= chunk.cost;
        drop(chunk, dropped);
    }
    job->chunks.clear();
    if (urgent == job)
        urgent.reset();
    if (job->more == Job::More::Reading) {
        job->abandoned = true; // its reader lets go of what it reads
        return;
    }
    if (job->more == Job::More::Queued) {
        unstack(*this, *job);
        job->more = Job::More::No;
        --queued;
    }
}

void Run::forgetBelow(const Job &dir, std::vector<Listing> &dropped, const Lock &lock)
{
    check(lock);
    const auto below = [&dir](const Job &job) {
        const Job *up = job.parent.get();
        while (up && up->depth > dir.depth)
            up = up->parent.get();
        return up == &dir;
    };
    for (std::size_t i = 0; i < ready.size();) {
        const JobRef job = ready[i];
        if (job->state == Job::State::Taken || !below(*job)) {
            ++i;
            continue;
        }
        leaveReady(*this, *job);
        job->forgotten = true;
        used -= job->cost;
        job->cost = 0;
        drop(job->listing, dropped);
        abandon(job, dropped, lock); // its chunks, and the reading of the next
    }
    for (std::size_t i = stack.size(); i-- > 0;) {
        const JobRef job = stack[i];
        if (job->state == Job::State::Taken || !below(*job))
            continue;
        job->forgotten = true;
        if (job->state == Job::State::Queued) {
            stack.erase(stack.begin() + std::ptrdiff_t(i));
            job->stackAt = Job::NotStacked;
            --queued;
        } else if (job->state != Job::State::Reading) {
            abandon(job, dropped, lock);
        }
        // One being read keeps its place until its reader lets go of it.
    }
    for (std::size_t i = 0; i < stack.size(); ++i)
        stack[i]->stackAt = i;
    if (urgent && urgent->forgotten)
        urgent.reset();
}

void Run::take(Job &job, const Lock &lock)
{
    check(lock);
    job.state = Job::State::Taken;
    leaveReady(*this, job);
}

void Run::check([[maybe_unused]] const Lock &lock) const
{
    assert(lock.owns_lock() && lock.mutex() == &mutex);
}

Run::~Run()
{
    for (const JobRef &job : cached)
        if (job->fd >= 0)
            ::close(job->fd);
    for (const int fd : closing)
        ::close(fd);
}

} // namespace vastrel::platform::readahead
