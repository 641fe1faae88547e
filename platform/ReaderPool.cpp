#include "platform/ReaderPool.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <malloc.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace vastrel::platform {

namespace {

// The stack of a reader: its read buffer of 64 KiB, and its deepest calls (a
// directory's statx, a failure's text) touch 8 to 12 KiB more; the room left
// covers the larger frames of a sanitized build. The 8 MiB a thread gets by
// default would be address space taken from a process with a limited one
// (ulimit -v) for nothing.
constexpr std::size_t ReaderStackBytes = 256 * 1024;

// Runs the work `task` (a std::function<void()> made with new) on a reader
// started by startReader(), then lets it go.
void *runReader(void *task) noexcept
{
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()> *>(task));
    (*body)();
    return nullptr;
}

// Starts a detached thread running `body`, on a stack of ReaderStackBytes;
// throws std::system_error when the process may start no more.
void startReader(std::function<void()> body)
{
    pthread_attr_t attributes;
    if (const int error = ::pthread_attr_init(&attributes))
        throw std::system_error(error, std::generic_category(), "pthread_attr_init");
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attributes,
                                std::max(ReaderStackBytes, std::size_t(PTHREAD_STACK_MIN)));
    auto task = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    const int error = ::pthread_create(&thread, &attributes, runReader, task.get());
    ::pthread_attr_destroy(&attributes);
    if (error)
        throw std::system_error(error, std::generic_category(), "pthread_create");
    task.release(); // the reader's now
}

} // namespace

// What the pool shares with its readers: a reader ending after the pool has
// gone still finds it.
struct ReaderPool::Shared {
    std::string name;
    int nice = 0;
    int most = 1;

    std::mutex mutex;
    std::condition_variable changed;
    // The work offered, shared so that a reader takes it without making
    // anything under the lock; let go of outside it, as the last holder of
    // the work may close descriptors.
    std::shared_ptr<const std::function<void()>> work;
    int wanted = 0; // readers the offer still wants
    int readers = 0;
    int free = 0;
    bool ending = false;
};

void ReaderPool::serve(const std::shared_ptr<Shared> &shared)
{
    // Named, and below the walk's thread, which keeps the window alive: when
    // the processors are busy (a cold disk keeps the kernel busy too), it
    // runs first. Where the priority cannot be lowered, the reader runs as it is.
    ::pthread_setname_np(::pthread_self(), shared->name.substr(0, 15).c_str());
    const pid_t thread = ::gettid();
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(thread));
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, id_t(thread), std::min(19, nice + shared->nice));

    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] { return shared->ending || shared->wanted > 0; });
        if (shared->ending)
            break;
        --shared->wanted;
        --shared->free;
        std::shared_ptr<const std::function<void()>> work = shared->work;
        lock.unlock();
        (*work)();
        work.reset();
        lock.lock();
        ++shared->free;
    }
    --shared->readers;
    --shared->free;
}

ReaderPool::ReaderPool(int most, StartThread start, std::string name, int nice)
    : m_shared(std::make_shared<Shared>()), m_start(std::move(start))
{
    m_shared->name = std::move(name);
    m_shared->nice = nice;
    m_shared->most = std::max(1, most);
    // glibc gives each thread that allocates a heap of its own, with 64 MiB
    // of address space set aside for it. Under a limit on the address space
    // (ulimit -v), the readers' heaps would take the room the walk's own
    // memory needs: its tree, grown by doubling, could not grow, while the
    // same walk read by one thread fits. So the process keeps one heap for
    // all its threads: the readers allocate little, and a walk measured no
    // slower for it.
    ::mallopt(M_ARENA_MAX, 1);
}

ReaderPool::~ReaderPool()
{
    std::shared_ptr<const std::function<void()>> work;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->ending = true;
        m_shared->wanted = 0;
        work = std::move(m_shared->work);
    }
    m_shared->changed.notify_all();
}

int ReaderPool::offer(std::function<void()> work, int count)
{
    auto offered = std::make_shared<const std::function<void()>>(std::move(work));
    Shared &shared = *m_shared;
    int taken = 0;
    int starting = 0;
    {
        std::lock_guard lock(shared.mutex);
        offered.swap(shared.work); // the work before is let go after the lock
        shared.wanted = std::max(0, count);
        taken = std::min(shared.wanted, shared.free);
        starting = std::clamp(shared.wanted - taken, 0, shared.most - shared.readers);
        // Counted now, so that the readers already free take no more than
        // their share and a reader ending meanwhile counts right.
        shared.readers += starting;
        shared.free += starting;
    }
    shared.changed.notify_all();
    offered.reset();

    // Readers start with every signal blocked: signals (Ctrl+C, the end of
    // the session) go to the walk's thread, and none cuts a reader's system
    // call short.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    int started = 0;
    for (; started < starting; ++started) {
        try {
            auto body = [shared = m_shared] { serve(shared); };
            // Never waited for: it may be stuck in the kernel when the pool goes.
            if (m_start)
                m_start(body).detach();
            else
                startReader(body);
        } catch (const std::system_error &) {
            break; // the process may start no more threads: fewer readers
        } catch (const std::bad_alloc &) {
            break; // nor find the memory a thread needs: fewer readers too
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (started < starting) {
        std::lock_guard lock(shared.mutex);
        shared.readers -= starting - started;
        shared.free -= starting - started;
    }
    return taken + started;
}

void ReaderPool::withdraw()
{
    std::shared_ptr<const std::function<void()>> work; // let go of after the lock
    std::lock_guard lock(m_shared->mutex);
    m_shared->wanted = 0;
    work = std::move(m_shared->work);
}

ReaderPool::Counts ReaderPool::counts() const
{
    std::lock_guard lock(m_shared->mutex);
    return {m_shared->readers, m_shared->free};
}

} // namespace vastrel::platform
