#include "platform/ReaderPool.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace vastrel::platform {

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
            std::thread reader = m_start ? m_start(body) : std::thread(body);
            reader.detach(); // never waited for: it may be stuck in the kernel when the pool goes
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
