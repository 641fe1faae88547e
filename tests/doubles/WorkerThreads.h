#pragma once

// How many threads and descriptors this process has, for tests that check
// that no worker thread or descriptor is left behind.

#include "tests/WaitFactor.h"

#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vastrel::tests {

// The threads of this process now, as the kernel lists them; only those
// named `name` when one is given.
inline int threadsOfThisProcess(std::string_view name = {})
{
    int count = 0;
    if (DIR *tasks = ::opendir("/proc/self/task")) {
        while (const dirent *entry = ::readdir(tasks)) {
            if (entry->d_name[0] == '.')
                continue;
            if (name.empty()) {
                ++count;
                continue;
            }
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string named;
            std::getline(comm, named);
            count += named == name;
        }
        ::closedir(tasks);
    }
    return count;
}

// The descriptors this process has open now.
inline int descriptorsOfThisProcess()
{
    int count = 0;
    if (DIR *fds = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(fds))
            count += entry->d_name[0] != '.';
        ::closedir(fds);
    }
    return count - 1; // the one that lists them
}

// Waits up to `wait` (times the wait factor) for this process to run no more
// than `count` threads (named `name`, when one is given): a thread that has
// ended, even one joined, may take a moment to leave the kernel's list.
// Returns how many it runs then. It returns as soon as the count is reached,
// so the wait is long: on a busy machine a thread may wait for a processor
// to end.
inline int threadsAfterAWhile(int count, std::string_view name = {},
                              std::chrono::milliseconds wait = std::chrono::seconds(30))
{
    const auto until = std::chrono::steady_clock::now() + patience(wait);
    int now = threadsOfThisProcess(name);
    while (now > count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = threadsOfThisProcess(name);
    }
    return now;
}

// Waits up to `wait` (times the wait factor) for `holds()` to be true, as
// threadsAfterAWhile() waits for a count; whether it is then.
template <class Condition>
bool holdsAfterAWhile(Condition holds, std::chrono::milliseconds wait = std::chrono::seconds(30))
{
    const auto until = std::chrono::steady_clock::now() + patience(wait);
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The threads of this process before a test starts any: one thread is made
// and ended first, so that what a runtime starts along with the first thread
// (ThreadSanitizer's own) is counted here already.
// A thread still ending then (a reader of a listing let go) is not counted:
// the count is read until it has held for a moment.
inline int threadsAtRest()
{
    std::thread([] {}).join();
    int now = threadsOfThisProcess();
    for (int held = 0; held < 5;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int next = threadsOfThisProcess();
        held = next == now ? held + 1 : 0;
        now = next;
    }
    return now;
}

// A read that the test holds up: a listing's hook calls pass(), which blocks
// until the test opens the gate. Made shared (makeShared()) and captured by
// value, so a worker left blocked in it still finds it whenever it goes on,
// as a thread stuck in a system call finds the kernel's state.
class ReadGate {
public:
    static std::shared_ptr<ReadGate> makeShared() { return std::make_shared<ReadGate>(); }

    // Blocks until open(); a thread that comes after open() passes at once.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        --m_waiting;
    }
    // Blocks the first thread that comes until open(); the others pass at once.
    void passAfterTheFirst()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_first)
                return;
            m_first = true;
        }
        pass();
    }
    // Lets every thread through, now and later.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Whether a thread is blocked in pass() now.
    bool holding() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting > 0;
    }
    // Waits up to 30 s (times the wait factor) for a thread to be blocked in
    // pass(); whether one is then.
    bool awaitHolding()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, patience(std::chrono::seconds(30)),
                                  [this] { return m_waiting > 0; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
    bool m_first = false;
};

} // namespace vastrel::tests
