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

// Waits until `done` holds. A window that never gets there hangs the test,
// which the test runner's own time limit ends.
template <typename Done> void waitFor(Done done)
{
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The window's process: whatever way the test ends, the disk lets its reader
// go and the process is ended and reaped, so none outlives the test.
struct Child {
    StallingFuse &fuse;
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
    bool ended()
    {
        reaped = reaped || ::waitpid(pid, &status, WNOHANG) == pid;
        return reaped;
    }
    ~Child()
    {
        fuse.release();
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
};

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
    Child child{fuse};
    ASSERT_EQ(::posix_spawn(&child.pid, program.c_str(), nullptr, nullptr, arguments, environ), 0);

    waitFor([&] { return fuse.holding() || child.ended(); });
    ASSERT_TRUE(fuse.holding()) << "the window ended before its walk reached the held folder";

    ASSERT_EQ(::kill(child.pid, GetParam()), 0);
    waitFor([&] { return firstThreadState(child.pid) == 'Z'; }); // the window's thread ended
    EXPECT_FALSE(child.ended()) << "the process ended while the kernel still held its reader";
    EXPECT_TRUE(fuse.holding());

    fuse.release();
    waitFor([&] { return child.ended(); });
    EXPECT_TRUE(WIFEXITED(child.status)) << "status " << child.status;
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledExit, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGTERM ? "Terminate" : "Interrupt");
                         });

} // namespace
} // namespace vastrel::tests
