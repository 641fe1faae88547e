// The program's real end while a disk holds one of its readers in the
// kernel. The window runs in a child process (stalled_window) whose walk
// waits on a FUSE folder that this test's server holds back; a signal ends
// it. The window's thread ends at once, joining no reader; the process, which
// the kernel keeps until its stuck reader returns, ends with status 0 as soon
// as the server answers.

#include "tests/StallingFuse.h"
#include "tests/TempTree.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace vastrel::tests {
namespace {

// The state letter of process `pid`'s first thread, as /proc tells it ('Z'
// once that thread has ended while another still runs); 0 when it is gone.
char firstThreadState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// Waits, with a patience long enough for a busy machine, until `done` holds.
template <typename Done> bool waitFor(Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class StalledExit : public testing::TestWithParam<int> {};

TEST_P(StalledExit, TheProcessEndsAsSoonAsTheDiskLetsItsReaderGo)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    tree.dir("mnt");
    StallingFuse fuse(tree / "mnt", {"a:100", "b/", "b/x:5", "c:7"}, StallingFuse::Stall::Listing,
                      "b");
    if (!fuse.mounted())
        GTEST_SKIP() << fuse.why();

    const std::string program = VASTREL_STALLED_WINDOW;
    const std::string top = tree / "mnt";
    char *arguments[] = {const_cast<char *>(program.c_str()), const_cast<char *>(top.c_str()),
                         nullptr};
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ), 0);
    int status = 0;
    const auto ended = [&] { return ::waitpid(child, &status, WNOHANG) == child; };

    ASSERT_TRUE(waitFor([&] { return fuse.holding() || ended(); }));
    ASSERT_TRUE(fuse.holding()) << "the window ended before its walk reached the held folder";

    ASSERT_EQ(::kill(child, GetParam()), 0);
    EXPECT_TRUE(waitFor([&] { return firstThreadState(child) == 'Z'; }))
        << "the window's thread did not end while a reader was stuck";
    EXPECT_FALSE(ended()) << "the process ended while the kernel still held its reader";
    EXPECT_TRUE(fuse.holding());

    fuse.release();
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledExit, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGTERM ? "Terminate" : "Interrupt");
                         });

} // namespace
} // namespace vastrel::tests
