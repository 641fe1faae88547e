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

namespace vastrel::tests {
namespace {

enum class Action { StopButton, CloseBox, Terminate, Interrupt };

class StalledRun : public RunFixture, public testing::WithParamInterface<Action> {};

TEST_P(StalledRun, TheWindowLivesAndAnswersWhileTheDiskHangs)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    tree.dir("mnt");
    StallingFuse fuse(tree / "mnt", {"a:100", "b/", "b/x:5", "c:7"}, StallingFuse::Stall::Listing,
                      "b");
    if (!fuse.mounted())
        GTEST_SKIP() << fuse.why();
    existing("a", 100);
    existing("b", 0);
    pump = nullptr; // the program's own pump: the event loop runs while the walk waits
    machineOn(tree / "mnt", diskGeometry(treeCluster, treeClusters));
    loadOnTree();

    // Once the disk has held its answer for a tick of the window's clock,
    // the user acts.
    int ticksWhileHeld = 0;
    QObject::connect(c().timUpdate, &QTimer::timeout, [&] { ticksWhileHeld += fuse.holding(); });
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
    EXPECT_TRUE(fuse.holding()) << "the run ended while the disk still held its answer";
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
    fuse.release();
    EXPECT_TRUE(busy(0)) << "the stuck reader came back once it could";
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
