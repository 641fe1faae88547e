#pragma once

#include "platform/DirectoryListing.h"
#include "platform/ReaderPool.h"
#include "platform/readahead/Lock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vastrel::platform {

namespace readahead {
struct Job;
struct Listing;
struct ReadBuffers;
struct Run;
} // namespace readahead

// The directory listing of Linux: getdents64 on directory file descriptors
// and statx relative to them, so depth and path length have no limit. Opens
// nothing but directories, without following links below the top and with
// O_NOATIME where the kernel allows it (the owner, or root), so listing a
// folder does not change its access time; reads no file and writes nothing.
// A walk stays on the top's mount: a mount point inside it, another
// filesystem or a bind mount of the same one, is OtherDevice (told by the
// mount ID, or by the device on kernels without one). Directory entries ("."
// and ".." included) come without a stat call, with size 0 and one link;
// every other entry is stat'ed without following links, so a symbolic link
// reports its own size. A subdirectory that does not open is Denied (EACCES,
// EPERM), NotDirectory (ENOTDIR, ELOOP: a file or a link listed as a
// directory or put in its place, examined as read() would), Vanished (gone),
// OtherDevice, Unsearchable (listable, but its entries cannot be examined),
// else Failed, with the system's text and the path; names of any length are
// passed to the kernel, which decides.
//
// It reads ahead on worker threads, so that the walk's thread never waits
// for the disk and the system calls of several directories are under way at
// once, and reports the same entries in the same order with any number of
// workers, none included.
//
// Workers take directories in the order the walk will need them: the
// subdirectories of each directory read take its place among those queued, the
// first before the others, so that the queue keeps the walk's depth-first order
// however the workers' readings end, and the one the walk waits for goes before
// all others. A worker reads a directory a chunk at a time (one fill of its
// read buffer by getdents64, then a statx of every entry but subdirectories)
// and hands each chunk over as it is read; the walk holds no descriptor at
// all. The next chunk of a directory takes its place among those queued below
// the subdirectories of the chunk before, so a huge or endless directory is
// read only as the walk goes through it. Workers start no further directory
// or chunk while the chunks read ahead and not yet taken by the walk take
// `budgetBytes` or more (what the walk waits for is always read; the budget
// can be passed by the chunks being read when it fills, one per worker), and
// the workers together hold at most `descriptors` descriptors, whatever the
// depth: a directory whose descriptor was given up is opened again through ".."
// from a directory a few levels below, or down from the nearest one above,
// without following links or crossing a mount, and must be the same directory
// (device, inode and mount) or counts as vanished; one with chunks left to
// read goes on after the entry it read last, found again by name and inode
// (where the filesystem numbers positions anew at each open, as overlayfs
// does, the old position may point elsewhere). When the process has no
// descriptor left, a worker gives up those kept for later and waits for one
// another worker lets go, rather than fail the folder: fewer workers read at
// once, and a folder fails only when no worker is using one. A directory that is one
// of the few just above it (the same device and inode) is opened and handed
// over unread: the walk does not enter it, and reading it would only read the
// same directories ahead again, level after level.
//
// A walk begins with beginWalk() (or openRoot()) and ends with endWalk() (or
// the last close() of a walk begun by openRoot()): its workers are told to
// stop at once and what they read is let go. The workers are the readers of
// a pool the listing keeps for its life (ReaderPool): a walk takes the free
// ones, up to `threads`, and starts new ones only while the pool has at
// most twice that many, so a reader stuck inside a system call that does not
// return (a stalled filesystem) keeps its place, counts against the most,
// and is free again once its call returns; none is ever waited for. A walk
// that finds no reader free and can start none waits for one (ready() and
// readable() answer "not yet").
//
// With no reader (`threads` 0, or a walk where the pool has no reader at all
// and none can start) the walk reads on its own thread, through the readers'
// own steps: where it waits for a directory or a chunk (ready(), readable(),
// open(), openRoot()) it reads that, and nothing ahead, with the same
// descriptors, rules and texts.
//
// The walk's thread never waits for a reader longer than the wait it asks
// for: it sleeps without the run's lock, takes the lock back only while its
// time allows: a reader holding it runs below the walk's priority and may be
// waiting for a processor.
//
// All calls come from one thread, the walk's.
class ThreadedDirectoryListing final : public DirectoryListing {
public:
    // The worker threads a listing starts when none are given: what measured
    // fastest, on warm caches and cold ones.
    static constexpr int DefaultThreads = 4;
    // The name of the worker threads, as `top -H` and /proc show them.
    static constexpr const char *WorkerName = "vastrel-reader";

    struct Options {
        int threads = DefaultThreads; // 0: the walk reads on its own thread
        // The memory, in bytes, of listings read ahead past which workers
        // start no further directory or chunk. As the workers read in the walk's
        // order, what they read ahead is what the walk needs next: on a warm
        // million-entry tree a mebibyte reads as fast as 32 do (the walk
        // waits for a directory as often), and the window's memory grows by
        // less.
        std::size_t budgetBytes = std::size_t(1) << 20;
        // The most descriptors the workers hold together; at least 2 + 3 per
        // worker (one it reads, its parent's, and one it is closing), and 2
        // for a walk without workers.
        int descriptors = 32;
        // Opens with openat2 where the kernel offers it; false: openat with
        // O_NOFOLLOW, mount points told by mount ID (or device) after opening.
        bool openat2 = true;
        // Called on a worker just before it reads the directory at `path`
        // (as failure texts give it), as a system call would be; tests make a
        // read stall here.
        std::function<void(const std::string &path)> beforeRead;
        // Starts a worker thread running `body`, as std::thread does (and
        // throws std::system_error, as it does, when the process may start
        // no more); the pool's own small-stack threads when empty. Tests
        // refuse threads here.
        ReaderPool::StartThread startThread;
    };

    explicit ThreadedDirectoryListing(Options options);
    ThreadedDirectoryListing() : ThreadedDirectoryListing(Options{}) {}
    // Ends a walk in progress.
    ~ThreadedDirectoryListing() override;
    ThreadedDirectoryListing(const ThreadedDirectoryListing &) = delete;
    ThreadedDirectoryListing &operator=(const ThreadedDirectoryListing &) = delete;

    // Starts the workers on the directory at `rootPath`.
    void beginWalk(const std::string &rootPath) override;
    // True when the directory has been read (or found not to open); else
    // puts it before every other and waits at most `waitNs` for it.
    bool ready(DirHandle parent, std::string_view name, std::int64_t waitNs) override;
    // True when the next chunk of `dir` has been read (or its end found);
    // else puts its reading before every other and waits at most `waitNs`.
    bool readable(DirHandle dir, std::int64_t waitNs) override;
    // Stops the workers and lets go of everything read for the walk.
    void endWalk() override;

    // The top (begins a walk when none is begun). Waits for it when not yet read.
    OpenResult openRoot(const std::string &path) override;
    // The subdirectory `name` of `parent`, the entry of it read last. Waits for
    // it when not yet read.
    OpenResult open(DirHandle parent, std::string_view name) override;
    ReadStatus read(DirHandle dir, DirEntry &entry, std::string &error) override;
    // Lets go of the listing of `dir`; never fails (no descriptor is held).
    bool close(DirHandle dir, std::string &error) override;

    // Figures of the last walk, or of the walk in progress.
    struct Figures {
        int mostDescriptors = 0;        // held by the workers at once
        std::size_t mostBytesAhead = 0; // listings read and not yet taken, at most
        long waits = 0;                 // directories the walk asked for before they were read
    };
    Figures figures() const;
    // The readers the listing keeps, and how many are free now.
    ReaderPool::Counts readers() const { return m_pool.counts(); }

private:
    struct Open;

    std::shared_ptr<readahead::Job> find(DirHandle parent, std::string_view name);
    OpenResult take(const std::shared_ptr<readahead::Job> &job);
    // Reads `job` (its next chunk, when `chunk`) on the walk's thread, in a
    // walk without readers, and nothing else; false when there was nothing
    // to read for it. Under the run's lock, let go during the system calls.
    bool readHere(readahead::Lock &lock, const std::shared_ptr<readahead::Job> &job, bool chunk);
    // Puts `job` before every other and waits, under the run's lock, until
    // `deadline` at most for it to be read and `wakeAt` listings to be read
    // in all (or nothing more to be read). The lock is let go meanwhile;
    // false when it could not be taken back by `deadline`.
    bool await(readahead::Lock &lock, const std::shared_ptr<readahead::Job> &job,
               std::chrono::steady_clock::time_point deadline, std::uint64_t wakeAt);
    // Gives the run the listings taken since the last call: they are no
    // longer read ahead, and the budget has their room again. Under the
    // run's lock.
    void settleTaken(const readahead::Lock &lock);
    // Wakes the workers waiting for room once there is enough. Under the run's lock.
    void roomFreed(const readahead::Lock &lock);
    // Takes the next chunk of `open`'s directory, when it has been read,
    // under the run's lock held by `lock` (let go of once it is taken).
    bool nextChunk(Open &open, readahead::Lock &lock);
    // Lets go of a listing the walk is done with: its room goes back to the
    // pool (when the pool takes it), the rest goes.
    void letGo(readahead::Listing &&listing);
    Open *level(DirHandle dir);

    Options m_options;
    ReaderPool m_pool;
    std::shared_ptr<readahead::Run> m_run;
    bool m_inline = false; // the walk has no reader: it reads on its own thread
    // The read buffers of the walk's thread, kept from one walk without readers to the next.
    std::unique_ptr<readahead::ReadBuffers> m_buffers;
    std::vector<Open> m_open;
    std::vector<int> m_free;
    int m_openCount = 0;
    bool m_implicit = false;                  // the walk was begun by openRoot()
    bool m_topTaken = false;                  // openRoot() has been answered in this walk
    const readahead::Job *m_waited = nullptr; // the directory last found not read
    // Listings taken without the run's lock, settled together now and then
    // (and always before the walk waits), so that a directory read ahead
    // costs the walk no lock of its own.
    std::vector<std::shared_ptr<readahead::Job>> m_taken;
    mutable Figures m_figures;
};

} // namespace vastrel::platform
