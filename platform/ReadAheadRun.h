#pragma once

// What the threaded listing shares with its worker threads during one walk:
// the directories to read and read, in the order the walk will need them,
// the memory they take, and the descriptors the workers hold. For the
// threaded listing's own files.

#include "platform/DirectoryListing.h"
#include "platform/LinuxDirectoryCalls.h"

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

struct Job;
using JobRef = std::shared_ptr<Job>;

// The head of one entry in a listing's records; the name's bytes follow it,
// then padding to a multiple of 8 bytes.
struct ItemHead {
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    std::uint64_t allocated = 0;
    std::uint32_t links = 1;
    std::uint32_t nameLength = 0;
    std::uint32_t extra = 0; // a subdirectory's job, or a failed entry's text, by index
    std::uint8_t status = 0; // a ReadStatus: Entry, Skipped or Failed
    std::uint8_t isDirectory = 0;
    std::uint16_t unused = 0;
};
static_assert(sizeof(ItemHead) == 48);

inline constexpr std::uint32_t NoExtra = 0xffffffffu;

// The walk, waiting for a directory it could go on without (ready()), wants
// it read and this many listings more besides, rather than only it: it then
// has a stretch of directories to go through before it waits again, and
// sleeps and wakes less often. Sooner when nothing more is being read.
inline constexpr std::uint64_t WakeBatch = 64;

inline std::size_t itemBytes(std::size_t nameLength)
{
    return (sizeof(ItemHead) + nameLength + 7) & ~std::size_t(7);
}

// A chunk of a directory's entries, as one fill of the read buffer brings
// them, in the order the filesystem lists them ("." and ".." included); the
// last chunk says how the reading ended. A directory is handed to the walk
// chunk by chunk, so that a huge or endless one takes no more memory than
// the budget allows.
struct Listing {
    std::unique_ptr<char[]> records;     // ItemHead and name, one after the other
    std::size_t size = 0;                // bytes of records
    std::size_t capacity = 0;            // bytes `records` was made with
    std::vector<JobRef> children;        // the subdirectories' jobs, in order
    std::vector<std::string> errors;     // texts of the entries that failed
    bool last = true;                    // the directory ends with this chunk
    ReadStatus ending = ReadStatus::End; // End, Failed (with endingError) or Vanished
    std::string endingError;
    std::size_t cost = 0; // bytes counted against the budget until the walk takes it
};

// The room of listings the walk has let go, kept for the next listings the
// workers make: made by one thread and let go by another, the same memory
// would otherwise go back to the heap of the thread that made it, in pieces
// of every size among the walk's long-lived memory, and that heap grows
// while the walk goes on. Sizes are rounded up to a step, so that room let
// go fits the next listings of about its size; listings larger than the
// largest step are made and let go as they come. Safe from any thread.
class RecordsPool {
public:
    static constexpr std::size_t Step = 256;
    static constexpr std::size_t Largest = 16 * 1024;

    // Keeps at most `most` bytes of room.
    explicit RecordsPool(std::size_t most) : m_most(most) {}
    // Room for `size` bytes of records (at least one step), with the bytes
    // it holds in `capacity`.
    std::unique_ptr<char[]> take(std::size_t size, std::size_t &capacity);
    // Takes back room made by take() with that capacity; lets it go instead
    // when the pool is full or another thread is using it.
    void give(std::unique_ptr<char[]> records, std::size_t capacity);
    // Lets go of all the room kept, once the walk is over: a worker stuck in
    // a system call keeps the run, and with it the pool, long after.
    void clear();

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<char[]>> m_free[Largest / Step]; // by capacity, a step apart
    std::size_t m_bytes = 0;
    const std::size_t m_most;
};

// A directory to read: queued, being read, read (with its listing or why it
// could not be opened), then taken by the walk.
struct Job {
    enum class State { Queued, Reading, Ready, Taken };
    static constexpr std::size_t NotReady = ~std::size_t(0);

    ~Job();

    JobRef parent;    // null for the top
    std::string name; // within the parent; the path for the top
    std::uint32_t depth = 0;
    // Written under the run's lock; the walk may look without it (a listing
    // is complete once its job reads Ready).
    std::atomic<State> state{State::Queued};
    std::size_t readyAt = NotReady; // its place in the run's `ready`
    static constexpr std::size_t NotStacked = ~std::size_t(0);
    std::size_t stackAt = NotStacked; // its place in the run's `stack`, while queued or read

    // Set by the worker that read it.
    OpenStatus status = OpenStatus::Failed;
    std::string error;     // when not opened
    dircalls::Identity id; // when opened
    DirEntry examined;     // what it is, when it turned out to be no directory
    Listing listing;       // its first chunk, when opened; the walk's once taken
    std::size_t cost = 0;  // bytes counted against the budget until the walk lets go

    // The reading of the chunks after the first (under the run's lock): none
    // left, one queued in the job's place among the others, or being read.
    enum class More { No, Queued, Reading };
    More more = More::No;
    std::vector<Listing> chunks; // read after the first, not yet taken by the walk
    std::int64_t cursor = 0;     // the directory position after the last entry read
    bool mustSeek = false;       // its descriptor was given up with more to read
    bool abandoned = false;      // the walk let go of it before its end

    // Its descriptor, held for opening its subdirectories (under the run's lock).
    int fd = -1;
    std::uint32_t unopened = 0; // subdirectories of its listing no worker has opened yet
    bool inListing = false;     // one of the subdirectories of its parent's listing
    int pins = 0;               // workers using the descriptor now
    bool retriedAlone = false;  // read again for want of a descriptor, no other worker using one
    std::uint64_t lastUse = 0;
};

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
    std::condition_variable work;    // workers wait here for work or room
    std::condition_variable arrived; // the walk waits here for a listing
    // Looked at before every system call: on a cache line of its own, off
    // the lock's and off the fields below, which every thread writes under
    // the lock for each directory.
    alignas(64) std::atomic<bool> cancelled{false};

    alignas(64) JobRef top;
    // The jobs queued and being read, in the walk's order from the top down:
    // the next the walk needs on top. A job being read keeps its place until
    // its subdirectories take it.
    std::vector<JobRef> stack;
    std::size_t queued = 0;      // jobs in `stack` still queued
    JobRef urgent;               // the job the walk waits for, read before all others
    Job *awaited = nullptr;      // the job the walk is waiting for now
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
    bool worthWaking(const Job &job) const;
    // Puts `job` (or the reading of its next chunk), when still queued,
    // before every other: the walk needs it now.
    void hurry(const JobRef &job);
    // The next job for a worker, marked as being read: the one the walk
    // waits for, else the topmost queued one while the budget has room; null
    // when there is none.
    JobRef nextJob();
    // Adds a listing to `ready` and queues its subdirectories in its place,
    // and the reading of its next chunk below them; the number of idle
    // workers worth waking for them.
    int publish(const JobRef &job);
    // Adds a further chunk of `job`'s entries for the walk, and queues its
    // subdirectories, and the reading of the chunk after it below them, in
    // the job's place; the number of idle workers worth waking for them. A
    // job the walk let go of takes nothing: the chunk is left in `chunk`.
    int publishMore(const JobRef &job, Listing &chunk);
    // The walk lets go of `job` before its end: the chunks read and not taken
    // go (into `dropped`, let go after the lock) and none is read any more.
    void abandon(const JobRef &job, std::vector<Listing> &dropped);
    // Takes a job out of `ready`: the walk has it now.
    void take(Job &job);

    // Closes the descriptors still held.
    ~Run();
};

// A reader's work on a walk, until the walk is over.
void workerMain(std::shared_ptr<Run> run);

// The path of `job` (and `leaf` inside it) for a failure's text.
std::string pathOf(const Job &job, std::string_view leaf = {});

} // namespace vastrel::platform::readahead
