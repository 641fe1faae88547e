#pragma once

// How many threads this process runs, for tests that check that no worker
// thread is left behind.

#include <chrono>
#include <dirent.h>
#include <thread>

namespace vastrel::tests {

// The threads of this process now, as the kernel lists them.
inline int threadsOfThisProcess()
{
    int count = 0;
    if (DIR *tasks = ::opendir("/proc/self/task")) {
        while (const dirent *entry = ::readdir(tasks))
            count += entry->d_name[0] != '.';
        ::closedir(tasks);
    }
    return count;
}

// Waits up to `patience` for this process to run no more than `count`
// threads (a thread that has ended may take a moment to leave the kernel's
// list); returns how many it runs then.
inline int threadsAfterAWhile(int count,
                              std::chrono::milliseconds patience = std::chrono::seconds(2))
{
    const auto until = std::chrono::steady_clock::now() + patience;
    int now = threadsOfThisProcess();
    while (now > count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = threadsOfThisProcess();
    }
    return now;
}

} // namespace vastrel::tests
