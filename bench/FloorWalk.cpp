// The floor of the walk benchmark: the least work any single-threaded walk of
// a volume must do here, getdents64 for each directory and statx for each
// entry, with no engine behind it and no memory made per directory.
// --threads N walks on N threads instead, each taking the next directory from
// one shared stack, in no order: the least processor time a walk on threads
// needs. Prints one JSON line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

struct Totals {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
};

constexpr std::size_t BufferSize = 64 * 1024;

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Examines one entry of the directory `dirFd` and counts it; true when it is a
// directory on `device`, to be walked.
bool examine(int dirFd, const char *name, dev_t device, Totals &totals)
{
    struct statx st;
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                STATX_TYPE | STATX_SIZE | STATX_INO | STATX_NLINK | STATX_BLOCKS, &st) != 0)
        return false;
    ++totals.entries;
    if (!S_ISDIR(st.stx_mode)) {
        totals.bytes += st.stx_size;
        return false;
    }
    return makedev(st.stx_dev_major, st.stx_dev_minor) == device;
}

// One read buffer per depth level, made the first time the walk goes that
// deep and kept: a walk allocates a handful, not one per directory.
class Buffers {
public:
    char *at(std::size_t depth)
    {
        while (m_levels.size() <= depth)
            m_levels.push_back(std::make_unique_for_overwrite<char[]>(BufferSize));
        return m_levels[depth].get();
    }

private:
    std::vector<std::unique_ptr<char[]>> m_levels;
};

// Counts every entry of the directory `dirFd` (read into `buffer`) and calls
// `subfolder(name)` for each that is a directory on `device`, to be walked.
template <class Subfolder>
void listEntries(int dirFd, dev_t device, char *buffer, Totals &totals, Subfolder subfolder)
{
    for (;;) {
        const long length = ::syscall(SYS_getdents64, dirFd, buffer, BufferSize);
        if (length <= 0)
            return;
        for (long offset = 0; offset < length;) {
            const auto *entry = reinterpret_cast<const LinuxDirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (!isDotOrDotDot(name) && examine(dirFd, name, device, totals))
                subfolder(name);
        }
    }
}

void walk(int dirFd, dev_t device, std::size_t depth, Buffers &buffers, Totals &totals)
{
    listEntries(dirFd, device, buffers.at(depth), totals, [&](const char *name) {
        const int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) {
            walk(child, device, depth + 1, buffers, totals);
            ::close(child);
        }
    });
}

// A directory still to walk: opened already when descriptors were to spare
// (`fd`), else opened by its path when its turn comes.
struct Pending {
    int fd = -1;
    std::string path;
};

// The directories still to walk, shared by every thread, and how many threads
// are walking one: the walk is over when none is left and none is walking.
class SharedWalk {
public:
    SharedWalk(dev_t device, Pending top) : m_device(device)
    {
        m_pending.push_back(std::move(top));
    }

    void run(int threads)
    {
        std::vector<std::thread> workers;
        std::vector<Totals> totals(static_cast<std::size_t>(threads));
        for (int i = 0; i < threads; ++i)
            workers.emplace_back([this, &totals, i] { work(totals[std::size_t(i)]); });
        for (auto &worker : workers)
            worker.join();
        for (const Totals &each : totals) {
            m_totals.entries += each.entries;
            m_totals.bytes += each.bytes;
        }
    }
    const Totals &totals() const { return m_totals; }

private:
    // Descriptors kept open for directories waiting on the stack, at most.
    static constexpr int MostHeld = 256;

    void work(Totals &totals)
    {
        auto buffer = std::make_unique_for_overwrite<char[]>(BufferSize);
        std::vector<Pending> found;
        Pending next;
        while (take(next)) {
            int fd = next.fd;
            if (fd >= 0)
                m_held.fetch_sub(1, std::memory_order_relaxed);
            else
                fd = ::open(next.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                list(fd, next.path, buffer.get(), found, totals);
                ::close(fd);
            }
            give(found);
        }
    }

    void list(int fd, const std::string &path, char *buffer, std::vector<Pending> &found,
              Totals &totals)
    {
        listEntries(fd, m_device, buffer, totals, [&](const char *name) {
            Pending child{-1, path + '/' + name};
            if (m_held.fetch_add(1, std::memory_order_relaxed) < MostHeld)
                child.fd = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child.fd < 0)
                m_held.fetch_sub(1, std::memory_order_relaxed);
            found.push_back(std::move(child));
        });
    }

    // Waits for a directory to walk; false when the walk is over.
    bool take(Pending &next)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_pending.empty() || m_walking == 0; });
        if (m_pending.empty())
            return false;
        next = std::move(m_pending.back());
        m_pending.pop_back();
        ++m_walking;
        return true;
    }

    // Hands over the directories found in the one just walked.
    void give(std::vector<Pending> &found)
    {
        {
            std::lock_guard lock(m_mutex);
            std::move(found.begin(), found.end(), std::back_inserter(m_pending));
            --m_walking;
        }
        found.clear();
        m_changed.notify_all();
    }

    const dev_t m_device;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Pending> m_pending;
    int m_walking = 0;
    std::atomic<int> m_held{0};
    Totals m_totals;
};

} // namespace

int main(int argc, char **argv)
{
    int threads = 0;
    const char *top = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else
            top = argv[i];
    }
    if (!top || threads < 0) {
        std::fprintf(stderr, "usage: floorwalk [--threads N] DIR\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const int topFd = ::open(top, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (topFd < 0 || ::fstat(topFd, &st) != 0) {
        std::perror(top);
        return 1;
    }
    Totals totals;
    if (threads == 0) {
        Buffers buffers;
        walk(topFd, st.st_dev, 0, buffers, totals);
        ::close(topFd);
    } else {
        SharedWalk shared(st.st_dev, Pending{-1, top});
        ::close(topFd);
        shared.run(threads);
        totals = shared.totals();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("{\"entries\": %llu, \"total_bytes\": %llu, \"seconds\": %.4f, \"threads\": %d}\n",
                (unsigned long long)totals.entries, (unsigned long long)totals.bytes, seconds,
                threads);
    return 0;
}
