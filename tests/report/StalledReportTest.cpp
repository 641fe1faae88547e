// The command line's walk, read ahead on worker threads as the program does,
// over a FUSE filesystem whose server stops answering: Ctrl+C still ends it
// at once with status 130 and no table, while the kernel holds the read.

#include "platform/ThreadedDirectoryListing.h"
#include "report/CommandLine.h"
#include "report/ReportOptions.h"
#include "tests/StallingFuse.h"
#include "tests/TempTree.h"
#include "tests/doubles/FakeVolumes.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace vastrel::report {
namespace {

void ignoreSignal(int) {}

TEST(StalledReport, CtrlCEndsTheWalkWhileTheDiskHoldsARead)
{
    if (!tests::runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    tests::TempTree tree;
    tree.dir("mnt");
    tests::StallingFuse fuse(tree / "mnt", {"a:100", "b/", "b/x:5", "c:7"},
                             tests::StallingFuse::Stall::Listing, "b");
    if (!fuse.mounted())
        GTEST_SKIP() << fuse.why();

    struct sigaction saved {};
    struct sigaction quiet {};
    quiet.sa_handler = ignoreSignal;
    ::sigaction(SIGINT, &quiet, &saved);
    // The user presses Ctrl+C once the disk has held the read a while.
    std::atomic<bool> pressed{false};
    std::thread user([&] {
        while (!fuse.holding())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pressed = true;
        ::kill(::getpid(), SIGINT);
    });

    char *outText = nullptr;
    std::size_t outSize = 0;
    std::FILE *out = ::open_memstream(&outText, &outSize);
    std::FILE *err = std::tmpfile();
    ReportOptions options;
    options.path = tree / "mnt";
    options.clusterSizes = {4096};
    platform::ThreadedDirectoryListing listing;
    // Whatever the tree lies on: a volume of 4 KB clusters.
    tests::FakeVolumes volume;
    volume.add("/dev/fixed", "/", "ext4").geometry = {8, 512, 0, 262144};
    const int status = runReport(options, out, err, listing, volume, false);
    const bool heldAtTheEnd = fuse.holding();
    user.join();
    std::fclose(out);
    std::fclose(err);
    ::sigaction(SIGINT, &saved, nullptr);

    EXPECT_TRUE(pressed);
    EXPECT_TRUE(heldAtTheEnd) << "the walk ended while the disk still held the read";
    EXPECT_EQ(status, ExitInterrupted);
    EXPECT_EQ(outSize, 0u) << outText;
    std::free(outText);
}

} // namespace
} // namespace vastrel::report
