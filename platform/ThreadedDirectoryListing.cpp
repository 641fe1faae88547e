// The walk's side of the threaded listing: it asks for directories, takes
// their listings as the workers hand them over, reads them entry by entry and
// lets them go.

#include "platform/ThreadedDirectoryListing.h"

#include "platform/readahead/Run.h"
#include "platform/readahead/Worker.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <malloc.h>
#include <new>
#include <thread>
#include <unistd.h>

namespace vastrel::platform {

using namespace readahead;

namespace {

// How much lower the readers' priority is than the walk's thread's (nice).
// At 5 the scheduler could leave the walk's thread waiting 15 ms or more for
// a processor while the readers of a cold disk kept both; at 10 it gets one
// within a few milliseconds, and the readers lose no measurable speed.
constexpr int WorkerNice = 10;
// How long a blocking open() sleeps at most before it looks again: a worker
// wakes it sooner, except when every other worker is stuck.
constexpr auto BlockingLook = std::chrono::milliseconds(10);
// How far ahead of the entry read the walk asks for a listing's records.
constexpr std::size_t PrefetchAhead = 256;
// Listings the walk takes before it settles them with the run.
constexpr std::size_t SettleEvery = 64;

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineIn(std::int64_t waitNs)
{
    return Clock::now() + std::chrono::nanoseconds(std::max<std::int64_t>(0, waitNs));
}

// Takes the run's lock unless the readers keep it past `deadline` (then
// tries once): a reader holding it may be waiting for a processor, as readers
// run below the walk's thread, and the walk then answers "not yet" rather
// than keep the window waiting. False when the lock was not taken.
bool lockBy(Lock &lock, Clock::time_point deadline)
{
    for (int tries = 0; !lock.try_lock(); ++tries) {
        if (Clock::now() >= deadline)
            return false;
        if (tries < 16)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

OpenResult failure(int error, std::string_view what)
{
    return {OpenStatus::Failed, {}, dircalls::describe(error, what)};
}

// Whether `job` (its next chunk, when `chunk`) is read: the walk can take it.
// Under the run's lock.
bool isRead(const Job &job, bool chunk)
{
    if (chunk)
        return !job.chunks.empty() || job.more == Job::More::No;
    return job.state == Job::State::Ready;
}

// Moves the chunks of `job` read and not taken into `dropped`: its
// subdirectories name it, and would keep it alive. Under the run's lock.
void dropChunks(Job &job, std::vector<Listing> &dropped, const Lock &)
{
    for (Listing &chunk : job.chunks)
        drop(chunk, dropped);
    job.chunks.clear();
}

// The listings read ahead that letting go of them may drop: those read and
// not taken, and the chunks read of every job. Under the run's lock.
std::size_t listingsAhead(const Run &run, const Lock &)
{
    std::size_t listings = run.ready.size();
    for (const auto *jobs : {&run.ready, &run.stack})
        for (const JobRef &job : *jobs)
            listings += job->chunks.size();
    return listings;
}

// Makes room in `dropped` for `more` listings besides those it holds, as far
// as there is memory for it.
void makeRoom(std::vector<Listing> &dropped, std::size_t more)
{
    try {
        dropped.reserve(dropped.size() + more);
    } catch (const std::bad_alloc &) {
        // Let go of under the lock instead.
    }
}

} // namespace

// A directory the walk has open: its listing and where the walk is in it.
struct ThreadedDirectoryListing::Open {
    JobRef job;                        // null while the handle is free
    std::size_t offset = 0;            // the next record
    std::uint32_t lastChild = NoExtra; // the subdirectory read last, by index
    bool endingTold = false;
};

ThreadedDirectoryListing::ThreadedDirectoryListing(Options options)
    : m_options(std::move(options)),
      m_pool(2 * std::max(1, m_options.threads), m_options.startThread, WorkerName, WorkerNice)
{
    m_options.threads = std::max(0, m_options.threads);
    m_options.descriptors = std::max(m_options.descriptors, 2 + 3 * m_options.threads);
    m_options.openat2 = m_options.openat2 && dircalls::haveOpenat2();
}

ThreadedDirectoryListing::~ThreadedDirectoryListing()
{
    endWalk();
}

void ThreadedDirectoryListing::beginWalk(const std::string &rootPath)
{
    endWalk();
    m_figures = {};
    m_topTaken = false;
    auto run = std::make_shared<Run>();
    run->budget = m_options.budgetBytes;
    run->descriptors = m_options.descriptors;
    // Room to keep every descriptor the readers may hold, made here so that
    // keeping one under the run's lock allocates nothing.
    run->cached.reserve(std::size_t(run->descriptors));
    run->openat2 = m_options.openat2;
    run->beforeRead = m_options.beforeRead;
    run->pool = std::make_unique<RecordsPool>(m_options.budgetBytes);
    run->top = std::make_shared<Job>();
    run->top->name = rootPath;
    run->stack.push_back(run->top);
    run->top->stackAt = 0;
    run->queued = 1;
    // Each reader that takes the walk works on it until it is over.
    m_inline = m_options.threads == 0;
    if (!m_inline && m_pool.offer([run] { workerMain(run); }, m_options.threads) == 0 &&
        m_pool.counts().readers == 0) {
        // No reader at all, and none can start: this walk reads on the walk's thread.
        m_pool.withdraw();
        m_inline = true;
    }
    // Else, with none free now, the walk waits for a reader to come free.
    if (m_inline && !m_buffers)
        m_buffers = std::make_unique<ReadBuffers>();
    m_run = std::move(run);
}

bool ThreadedDirectoryListing::ready(DirHandle parent, std::string_view name, std::int64_t waitNs)
{
    if (!m_run)
        return true;
    const JobRef job = find(parent, name);
    if (!job || job->state.load(std::memory_order_acquire) == Job::State::Ready)
        return true; // open() answers at once
    Run &run = *m_run;
    const Clock::time_point deadline = deadlineIn(waitNs);
    Lock lock(run.mutex, std::defer_lock);
    if (!lockBy(lock, deadline))
        return false;
    settleTaken(lock);
    if (job->state == Job::State::Ready)
        return true;
    if (m_waited != job.get()) {
        m_waited = job.get();
        ++m_figures.waits;
    }
    if (m_inline)
        return readHere(lock, job, false);
    return await(lock, job, deadline, run.published + WakeBatch) && job->state == Job::State::Ready;
}

bool ThreadedDirectoryListing::readHere(Lock &lock, const JobRef &job, bool chunk)
{
    while (!isRead(*job, chunk)) {
        m_run->hurry(job, lock);
        if (!readHurried(*m_run, *m_buffers, lock))
            return false;
    }
    return true;
}

bool ThreadedDirectoryListing::await(Lock &lock, const JobRef &job, Clock::time_point deadline,
                                     std::uint64_t wakeAt)
{
    Run &run = *m_run;
    run.hurry(job, lock);
    run.awaited = job;
    run.wakeAt = wakeAt;
    while (!run.worthWaking(*job, lock) && Clock::now() < deadline) {
        const std::uint32_t seen = run.arrived.rings();
        lock.unlock();
        run.arrived.wait(seen, deadline);
        if (!lockBy(lock, deadline))
            return false; // the job stays awaited until the walk next takes the lock
    }
    run.awaited.reset();
    return true;
}

void ThreadedDirectoryListing::endWalk()
{
    if (!m_run)
        return;
    const std::shared_ptr<Run> run = std::move(m_run);
    // No reader takes the walk from now on; those on it stop at once, or,
    // stuck in a system call, when it returns.
    m_pool.withdraw();
    std::vector<Listing> dropped;
    std::vector<JobRef> ready;
    std::vector<JobRef> stack;
    JobRef awaited;
    JobRef urgent;
    JobRef top;
    // The descriptors to close, closed once the lock is let go: a close can
    // wait for the disk too. Room for all, made before the lock is taken:
    // the workers hold at most `descriptors`, and give up no more than that.
    std::vector<int> closing;
    try {
        closing.reserve(std::size_t(2 * run->descriptors));
    } catch (const std::bad_alloc &) {
        // Too little memory for a few numbers: closed under the lock below.
    }
    // Nothing more is read for the walk once it is cancelled: the listings
    // counted then are all there are to let go of, and room for them is made
    // without the lock.
    std::size_t listings = 0;
    {
        Lock lock(run->mutex);
        run->cancelled.store(true);
        listings = listingsAhead(*run, lock) + 2 * m_open.size();
        for (const Open &open : m_open)
            listings += open.job ? open.job->chunks.size() : 0;
    }
    makeRoom(dropped, listings);
    {
        Lock lock(run->mutex);
        // Descriptors in use by a worker are closed by it when it lets go.
        const auto close = [&closing](int fd) {
            if (closing.size() < closing.capacity())
                closing.push_back(fd);
            else
                ::close(fd);
        };
        std::erase_if(run->cached, [&run, &close](const JobRef &job) {
            if (job->pins > 0)
                return false;
            close(job->fd);
            job->fd = -1;
            --run->held;
            return true;
        });
        for (const int fd : run->closing)
            close(fd);
        run->held -= int(run->closing.size());
        run->closing.clear();
        // The listings go one by one, before the jobs that name each other
        // (a subdirectory keeps its parent), so nothing nests however deep;
        // the jobs go once the lock is let go.
        ready.swap(run->ready);
        stack.swap(run->stack);
        for (const JobRef &job : ready)
            drop(job->listing, dropped);
        for (const auto *jobs : {&ready, &stack})
            for (const JobRef &job : *jobs)
                dropChunks(*job, dropped, lock);
        urgent.swap(run->urgent);
        top.swap(run->top);
        awaited.swap(run->awaited);
        m_figures.mostDescriptors = run->mostHeld;
        m_figures.mostBytesAhead = run->mostUsed;
        run->work.notify_all();
    }
    for (const int fd : closing)
        ::close(fd);
    for (Open &open : m_open) {
        if (open.job) {
            drop(open.job->listing, dropped);
            // A worker stuck in a read of its next chunk may still add one.
            Lock lock(run->mutex);
            dropChunks(*open.job, dropped, lock);
        }
    }
    m_taken.clear();
    m_open.clear();
    m_free.clear();
    m_openCount = 0;
    m_implicit = false;
    m_inline = false;
    m_waited = nullptr;
    dropped.clear();
    awaited.reset();
    ready.clear();
    stack.clear();
    urgent.reset();
    top.reset();
    run->pool->clear();
    // What the walk read goes back to the system too, from every thread's heap.
    ::malloc_trim(0);
}

OpenResult ThreadedDirectoryListing::openRoot(const std::string &path)
{
    if (!m_run || m_topTaken || m_run->top->name != path) {
        beginWalk(path);
        m_implicit = true;
    }
    m_topTaken = true;
    return take(m_run->top);
}

OpenResult ThreadedDirectoryListing::open(DirHandle parent, std::string_view name)
{
    if (!m_run || !level(parent))
        return failure(EBADF, name);
    if (!dircalls::isSingleName(name))
        return failure(EINVAL, pathOf(*level(parent)->job, name));
    return take(find(parent, name));
}

ReadStatus ThreadedDirectoryListing::read(DirHandle dir, DirEntry &entry, std::string &error)
{
    Open *open = level(dir);
    if (!open) {
        error = dircalls::systemText(EBADF);
        return ReadStatus::Failed;
    }
    open->lastChild = NoExtra;
    while (open->offset >= open->job->listing.size && !open->job->listing.last) {
        // A reader holding the lock now may be waiting for a processor:
        // readable() then waits for it, within the walk's time.
        Lock lock(m_run->mutex, std::try_to_lock);
        if (!lock || !nextChunk(*open, lock))
            return ReadStatus::Pending;
    }
    const Listing &listing = open->job->listing;
    if (open->offset >= listing.size) {
        if (open->endingTold || listing.ending == ReadStatus::End)
            return ReadStatus::End;
        open->endingTold = true;
        error = listing.endingError;
        return listing.ending;
    }
    const char *record = listing.records.get() + open->offset;
    ItemHead head;
    std::memcpy(&head, record, sizeof head);
    open->offset += itemBytes(head.nameLength);
    // The listing was written on another processor: ask for the records a
    // few entries on now, so that they are in this one's cache when read.
    if (open->offset + PrefetchAhead < listing.size)
        __builtin_prefetch(listing.records.get() + open->offset + PrefetchAhead);
    entry.name = std::string_view(record + sizeof head, head.nameLength);
    entry.isDirectory = head.isDirectory != 0;
    entry.size = head.size;
    entry.device = head.device;
    entry.inode = head.inode;
    entry.links = head.links;
    entry.allocated = head.allocated;
    const auto status = static_cast<ReadStatus>(head.status);
    if (status == ReadStatus::Failed)
        error = listing.errors[head.extra];
    else if (status == ReadStatus::Entry && entry.isDirectory)
        open->lastChild = head.extra;
    return status;
}

bool ThreadedDirectoryListing::close(DirHandle dir, std::string &error)
{
    Open *open = level(dir);
    if (!open) {
        error = dircalls::systemText(EBADF);
        return false;
    }
    const JobRef job = std::move(open->job);
    *open = Open{};
    m_free.push_back(dir.value);
    --m_openCount;
    // Left before its end (a stop, or a folder that holds itself), or with
    // subdirectories not entered (that one): none of it is read any more,
    // and what was read of it and below it no longer counts against the
    // budget.
    const bool abandoned = !job->listing.last;
    const bool unentered =
        std::any_of(job->listing.children.begin(), job->listing.children.end(),
                    [](const JobRef &child) { return child->state.load() != Job::State::Taken; });
    // Its subdirectories, opened or not, no longer keep it alive; the room
    // of its records goes to the next listings.
    letGo(std::move(job->listing));
    job->listing = {};
    if (abandoned || unentered) {
        Run &run = *m_run;
        std::vector<Listing> dropped;
        Lock lock(run.mutex);
        settleTaken(lock);
        // Room to let go of what goes after the lock, made without it: at
        // most its chunks and the listings read ahead, and their chunks.
        const auto mostDropped = [&] { return job->chunks.size() + listingsAhead(run, lock); };
        for (int tries = 0; tries < 3 && dropped.capacity() < mostDropped(); ++tries) {
            const std::size_t most = mostDropped();
            lock.unlock();
            makeRoom(dropped, most + 1);
            lock.lock();
        }
        if (abandoned)
            run.abandon(job, dropped, lock);
        run.forgetBelow(*job, dropped, lock);
        roomFreed(lock);
    }
    if (m_openCount == 0 && m_implicit)
        endWalk();
    return true;
}

ThreadedDirectoryListing::Figures ThreadedDirectoryListing::figures() const
{
    if (m_run) {
        Lock lock(m_run->mutex);
        m_figures.mostDescriptors = m_run->mostHeld;
        m_figures.mostBytesAhead = m_run->mostUsed;
    }
    return m_figures;
}

// The job of the subdirectory `name` of `parent` (the top when `parent` is not
// valid): the one queued when the parent was read, or, for a name that is not
// the entry read last, a job queued now, before every other.
JobRef ThreadedDirectoryListing::find(DirHandle parent, std::string_view name)
{
    if (!parent.valid())
        return m_run->top;
    Open *open = level(parent);
    if (!open)
        return {};
    std::vector<JobRef> &children = open->job->listing.children;
    if (open->lastChild != NoExtra && children[open->lastChild]->name == name)
        return children[open->lastChild];
    auto job = std::make_shared<Job>();
    job->parent = open->job;
    job->name = name;
    job->depth = open->job->depth + 1;
    open->lastChild = std::uint32_t(children.size());
    children.push_back(job);
    Lock lock(m_run->mutex);
    m_run->hurry(job, lock);
    return job;
}

// Hands the job's listing to the walk, after waiting for it if need be.
OpenResult ThreadedDirectoryListing::take(const JobRef &job)
{
    Run &run = *m_run;
    if (job->state.load(std::memory_order_acquire) != Job::State::Ready) {
        Lock lock(run.mutex);
        settleTaken(lock);
        if (job->state == Job::State::Taken)
            return failure(EBADF, job->name);
        if (m_inline) {
            if (!readHere(lock, job, false))
                return failure(EBADF, job->name);
        } else {
            // Nothing to go on with meanwhile: woken as soon as it is read.
            while (job->state != Job::State::Ready) {
                if (!await(lock, job, Clock::now() + BlockingLook, 0))
                    lock.lock();
            }
        }
    }
    // Read whole: from here on only the walk looks at it. The run learns of
    // it with the next few.
    job->state.store(Job::State::Taken, std::memory_order_relaxed);
    m_taken.push_back(job);
    if (m_taken.size() >= SettleEvery) {
        // Else with the next wait, or the next time the lock is free.
        Lock lock(run.mutex, std::try_to_lock);
        if (lock)
            settleTaken(lock);
    }
    if (job->status != OpenStatus::Opened) {
        OpenResult result{job->status, {}, job->error};
        if (job->status == OpenStatus::NotDirectory)
            result.entry = job->examined;
        return result;
    }

    int slot;
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
    } else {
        // Room for it among the free ones first: close() allocates nothing.
        m_free.reserve(m_open.size() + 1);
        slot = int(m_open.size());
        m_open.emplace_back();
    }
    m_open[std::size_t(slot)].job = job;
    ++m_openCount;
    return {OpenStatus::Opened, DirHandle{slot}, {}, job->id.device, job->id.inode};
}

void ThreadedDirectoryListing::settleTaken(const Lock &lock)
{
    Run &run = *m_run;
    for (const JobRef &job : m_taken) {
        run.take(*job, lock);
        // What the walk has taken is no longer read ahead.
        run.used -= job->cost;
        job->cost = 0;
    }
    m_taken.clear();
    roomFreed(lock);
}

void ThreadedDirectoryListing::roomFreed(const Lock &)
{
    Run &run = *m_run;
    // Workers waiting for room go on once an eighth of the budget is free.
    if (run.roomWaiters > 0 && run.used <= run.budget - run.budget / 8)
        run.work.notify_all();
}

bool ThreadedDirectoryListing::nextChunk(Open &open, Lock &lock)
{
    Job &job = *open.job;
    settleTaken(lock);
    if (job.chunks.empty())
        return false;
    Listing next = std::move(job.chunks.front());
    job.chunks.erase(job.chunks.begin()); // a few at most: the budget holds them
    // Taken: no longer read ahead.
    m_run->used -= next.cost;
    roomFreed(lock);
    lock.unlock();
    letGo(std::move(job.listing));
    job.listing = std::move(next);
    open.offset = 0;
    return true;
}

void ThreadedDirectoryListing::letGo(Listing &&listing)
{
    m_run->pool->give(listing.records, listing.capacity);
    Listing gone = std::move(listing);
}

bool ThreadedDirectoryListing::readable(DirHandle dir, std::int64_t waitNs)
{
    Open *open = m_run ? level(dir) : nullptr;
    if (!open)
        return true;
    const JobRef job = open->job;
    Run &run = *m_run;
    const Clock::time_point deadline = deadlineIn(waitNs);
    Lock lock(run.mutex, std::defer_lock);
    if (!lockBy(lock, deadline))
        return false;
    settleTaken(lock);
    const auto read = [&job] { return isRead(*job, true); };
    if (!read()) {
        if (m_waited != job.get()) {
            m_waited = job.get();
            ++m_figures.waits;
        }
        if (m_inline) {
            if (!readHere(lock, job, true))
                return false;
        } else if (!await(lock, job, deadline, run.published + WakeBatch) || !read()) {
            return false;
        }
    }
    // Taken now, with the lock this call holds: read() may not find it free.
    if (open->offset >= job->listing.size && !job->listing.last)
        nextChunk(*open, lock);
    return true;
}

ThreadedDirectoryListing::Open *ThreadedDirectoryListing::level(DirHandle dir)
{
    if (!dir.valid() || std::size_t(dir.value) >= m_open.size() ||
        !m_open[std::size_t(dir.value)].job)
        return nullptr;
    return &m_open[std::size_t(dir.value)];
}

} // namespace vastrel::platform
