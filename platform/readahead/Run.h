#pragma once

// What the threaded listing shares with its reader threads during one walk:
// the directories to read and read, in the order the walk will need them,
// the memory they take, and the descriptors the readers hold. For the
// threaded listing's own files.

#include "platform/readahead/Doorbell.h"
#include "platform/readahead/Job.h"
#include "platform/readahead/Lock.h"
#include "platform/readahead/RecordsPool.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vastrel::platform::readahead {

// The walk, waiting for a directory it could go on without (ready()), wants
// it read and this many listings more besides, rather than only it: it then
// has a stretch of directories to go through before it waits again, and
// sleeps and wakes less often. Sooner when nothing more is being read.
inline constexpr std::uint64_t WakeBatch = 64;

// The state of one walk, shared by the listing and its workers; a worker
// stuck in a system call keeps it alive until it returns.
struct Run {
    // From the listing's options.
    std::size_t budget = 0;
    int descriptors = 0;
    bool openat2 = true;
    std::function<void(const std::string &)> beforeRead;

    std::unique_ptr<RecordsPool> pool; // the room of the listings' records

    std::mutex mutex;
    std::condition_variable work; // workers wait here for work or room
    Doorbell arrived;             // the walk waits here for a listing, without the lock
    // Looked at before every system call: on a cache line of its own, off
    // the lock's and off the fields below, which every thread writes under
    // the lock for each directory.
    alignas(64) std::atomic<bool> cancelled{false};

    alignas(64) JobRef top;
    // The jobs queued and being read, in the walk's order from the top down:
    // the next the walk needs on top. A job being read keeps its place until
    // its subdirectories take it.
    std::vector<JobRef> stack;
    std::size_t queued = 0; // jobs in `stack` still queued
    JobRef urgent;          // the job the walk waits for, read before all others
    // The job the walk is waiting for now; kept alive, as the walk may go
    // without taking the lock back to let go of it.
    JobRef awaited;
    std::uint64_t published = 0; // listings read since the walk began
    std::uint64_t wakeAt = 0;    // the waiting walk wants `published` to reach this
    std::vector<JobRef> ready;   // read and not yet taken (their listings name their children)
    std::size_t used = 0;        // bytes of listings read and not yet taken by the walk
    std::size_t mostUsed = 0;
    int idle = 0;        // workers waiting for work
    int roomWaiters = 0; // workers waiting for the budget to have room

    std::vector<JobRef> cached; // jobs holding a descriptor (pinned or not)
    int pinned = 0;             // pins of all jobs: descriptors workers are using now
    // Descriptors unpinned or closed so far: a worker that found none left
    // waits for this to change.
    std::atomic<std::uint64_t> released{0};
    std::vector<int> closing; // descriptors given up, closed once the lock is let go
    std::atomic<int> held{0}; // descriptors the workers hold or are opening
    int mostHeld = 0;
    std::uint64_t clock = 0;

    // Whether the walk, waiting for `job` (or its next chunk), should be
    // woken now: that is read, and `published` has reached `wakeAt`, or
    // nothing more is being read.
    bool worthWaking(const Job &job, const Lock &lock) const;
    // Puts `job` (or the reading of its next chunk), when still queued,
    // before every other: the walk needs it now.
    void hurry(const JobRef &job, const Lock &lock);
    // The next job for a worker, marked as being read: the one the walk
    // waits for, else (unless `hurriedOnly`) the topmost queued one while the
    // budget has room; null when there is none.
    JobRef nextJob(bool hurriedOnly, const Lock &lock);
    // Adds a listing to `ready` and queues its subdirectories in its place,
    // and the reading of its next chunk below them; the number of idle
    // workers worth waking for them. Allocates before it changes anything,
    // and never throws: without the memory to queue what the listing holds,
    // the folder fails ("Cannot allocate memory") and the walk goes on.
    int publish(const JobRef &job, const Lock &lock);
    // Makes room among the chunks of `job` read and not yet taken for one
    // more, so that publishMore() allocates nothing; false when the memory is
    // not there. A job whose chunks the walk has all taken has room (a job
    // with more to read keeps room for one from its first).
    bool roomForChunk(Job &job, const Lock &lock);
    // Adds a further chunk of `job`'s entries for the walk, and queues its
    // subdirectories, and the reading of the chunk after it below them, in
    // the job's place; the number of idle workers worth waking for them. A
    // job the walk let go of takes nothing: the chunk is left in `chunk`.
    // Never throws: without the memory, the rest of the folder fails.
    int publishMore(const JobRef &job, Listing &chunk, const Lock &lock);
    // The walk lets go of `job` before its end: the chunks read and not taken
    // go (into `dropped`, let go after the lock, as far as room was made in
    // it) and none is read any more.
    void abandon(const JobRef &job, std::vector<Listing> &dropped, const Lock &lock);
    // The walk left `dir` without entering the subdirectories it has not
    // entered by now (one that holds itself): no directory below it will be
    // taken. Those read go (their listings into `dropped`, as far as room
    // was made in it) with their room in the budget, those queued leave the
    // stack, and those being read are let go of by their readers.
    void forgetBelow(const Job &dir, std::vector<Listing> &dropped, const Lock &lock);
    // Takes a job out of `ready`: the walk has it now.
    void take(Job &job, const Lock &lock);

    // Closes the descriptors still held.
    ~Run();

private:
    // Checks, where assertions are on, that `lock` holds this run's lock.
    void check(const Lock &lock) const;
};

} // namespace vastrel::platform::readahead
