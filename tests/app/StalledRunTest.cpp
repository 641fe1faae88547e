// A whole run of the window, with the real event pump, over a disk whose
// filesystem stops answering (a FUSE filesystem whose server holds back the
// listing of one folder): the window stays alive, its clock ticks, and Stop,
// the close box, SIGTERM and Ctrl+C are each answered at once, every window
// going before the process ends.

#include "RunFixture.h"
#include "platform/ThreadedDirectoryListing.h"
#include "tests/StallingFuse.h"
#include "tests/doubles/WorkerThreads.h"

#include <QTimer>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace vastrel::tests {
namespace {

// The window loaded on D:, a mounted disk whose server holds back every
// listing of the folder "b" until it is released, with the program's own
// event pump: the event loop runs while the walk waits.
class HangingDisk : public RunFixture {
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        if (!runningAsRoot())
            GTEST_SKIP() << "mounting needs root";
        tree.dir("mnt");
        fuse = std::make_unique<StallingFuse>(
            tree / "mnt", std::vector<std::string>{"a:100", "b/", "b/x:5", "c:7"},
            StallingFuse::Stall::Listing, "b");
        if (!fuse->mounted())
            GTEST_SKIP() << fuse->why();
        existing("a", 100);
        existing("b", 0);
        existing("b/x", 5);
        existing("c", 7);
        pump = nullptr;
        machineOn(tree / "mnt", diskGeometry(treeCluster, treeClusters));
        loadOnTree();
    }
    void TearDown() override
    {
        fuse.reset(); // unmounted, every reader in it let go, before the window goes
        RunFixture::TearDown();
    }

    std::unique_ptr<StallingFuse> fuse;
};

enum class Action { StopButton, CloseBox, Terminate, Interrupt };

class StalledRun : public HangingDisk, public testing::WithParamInterface<Action> {};

TEST_P(StalledRun, TheWindowLivesAndAnswersWhileTheDiskHangs)
{
    // Once the disk has held its answer for a tick of the window's clock,
    // the user acts.
    int ticksWhileHeld = 0;
    QObject::connect(c().timUpdate, &QTimer::timeout, [&] { ticksWhileHeld += fuse->holding(); });
    bool acted = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (acted || ticksWhileHeld == 0)
            return;
        acted = true;
        switch (GetParam()) {
        case Action::StopButton:
            dialogs.answers.push_back(platform::Answer::Yes);
            clickGo();
            break;
        case Action::CloseBox:
            dialogs.answers.push_back(platform::Answer::Yes);
            window->close();
            break;
        case Action::Terminate:
            std::raise(SIGTERM);
            break;
        case Action::Interrupt:
            std::raise(SIGINT);
            break;
        }
    });
    user.start(10);
    clickGo(); // returns when the run is over

    EXPECT_TRUE(acted);
    EXPECT_TRUE(fuse->holding()) << "the run ended while the disk still held its answer";
    EXPECT_GE(ticksWhileHeld, 1) << "the clock ticked while the walk waited";
    if (GetParam() == Action::StopButton) {
        EXPECT_TRUE(exits.codes.empty());
        expectIdle();
        expectFigures(expectedFor({"a", "b"}));
        EXPECT_EQ(c().lblNumFiles->text(), "Number of files read:");
    } else {
        EXPECT_EQ(exits.codes, std::vector<int>{0});
        EXPECT_EQ(exits.shownAtExit, QStringList()) << "a window stayed while the disk hangs";
    }
    // The window's own threads (Qt's pool among them) come and go as they
    // will: the readers are counted by their name.
    // The stuck one keeps its place among the listing's readers; the others
    // are free for the next run.
    const char *reader = platform::ThreadedDirectoryListing::WorkerName;
    EXPECT_LE(threadsOfThisProcess(reader), platform::ThreadedDirectoryListing::DefaultThreads);
    const auto busy = [this](int count) {
        return holdsAfterAWhile([&] {
            const platform::ReaderPool::Counts now = realListing.readers();
            return now.readers - now.free == count;
        });
    };
    EXPECT_TRUE(busy(1)) << "only the stuck reader is busy";
    fuse->release();
    EXPECT_TRUE(busy(0)) << "the stuck reader came back once it could";
}

// Fifty runs stopped while the disk holds a folder's listing: each leaves
// one more reader stuck in the kernel until the listing's readers are twice
// a run's, and then a run waits for a reader, Stop still answered. Threads
// and descriptors stay within what the stuck readers hold, and once the disk
// answers every reader is free and the next run counts everything.
TEST_F(HangingDisk, FiftyStoppedRunsLeaveAtMostTwiceTheReaders)
{
    const int most = 2 * platform::ThreadedDirectoryListing::DefaultThreads;
    const auto busy = [this] {
        const platform::ReaderPool::Counts now = realListing.readers();
        return now.readers - now.free;
    };
    // The user clicks Stop once one more reader is busy than before the run
    // (stuck, as the disk holds every reading of the folder), or once the
    // run has waited a moment: with every reader stuck, or when a reader of
    // the run before was still leaving it as this one began.
    int busyBefore = 0;
    int looks = 0;
    bool acted = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (acted || !fuse->holding())
            return;
        if (busy() <= busyBefore && ++looks < 10)
            return;
        acted = true;
        dialogs.answers.push_back(platform::Answer::Yes);
        clickGo();
    });
    user.start(10);
    const int threadsAtFirst = threadsOfThisProcess();
    const int descriptorsAtFirst = descriptorsOfThisProcess();
    int descriptorsAfterOne = 0;
    for (int run = 0; run < 50; ++run) {
        busyBefore = busy();
        looks = 0;
        acted = false;
        clickGo(); // returns when the run is over
        ASSERT_TRUE(acted) << "run " << run;
        expectIdle();
        if (run == 0)
            descriptorsAfterOne = descriptorsOfThisProcess();
    }
    user.stop();

    const char *reader = platform::ThreadedDirectoryListing::WorkerName;
    const int threads = threadsOfThisProcess(reader);
    const int descriptors = descriptorsOfThisProcess() - descriptorsAfterOne;
    std::printf("[ figures  ] 50 stopped runs: %d reader threads, %d descriptors more than after "
                "one; the process %d -> %d threads, %d -> %d descriptors\n",
                threads, descriptors, threadsAtFirst, threadsOfThisProcess(), descriptorsAtFirst,
                descriptorsOfThisProcess());
    EXPECT_EQ(busy(), most) << "each run left one more reader stuck, up to twice a run's";
    EXPECT_LE(threads, most);
    // Each stuck reader hangs in the folder's descriptor, with its parent's held.
    EXPECT_LE(descriptors, 2 * most);

    fuse->release();
    EXPECT_TRUE(holdsAfterAWhile([&] { return busy() == 0; })) << "every reader came back";
    EXPECT_TRUE(holdsAfterAWhile([&] { return descriptorsOfThisProcess() <= descriptorsAfterOne; }))
        << descriptorsOfThisProcess() - descriptorsAfterOne << " descriptors more";
    clickGo();
    expectIdle();
    expectFigures(expectedAll());
    EXPECT_LE(threadsOfThisProcess(reader), most);
}

INSTANTIATE_TEST_SUITE_P(Actions, StalledRun,
                         testing::Values(Action::StopButton, Action::CloseBox, Action::Terminate,
                                         Action::Interrupt),
                         [](const testing::TestParamInfo<Action> &info) {
                             switch (info.param) {
                             case Action::StopButton:
                                 return "StopButton";
                             case Action::CloseBox:
                                 return "CloseBox";
                             case Action::Terminate:
                                 return "Terminate";
                             case Action::Interrupt:
                                 return "Interrupt";
                             }
                             return "";
                         });

} // namespace
} // namespace vastrel::tests
