// The walk on a disk that stops answering, through the listing read ahead on
// worker threads and the real event pump: a FUSE filesystem that holds back
// its answer (the kernel blocks the worker inside getdents64 or statx), and a
// listing whose read blocks where the test says. While the walk waits, timers
// keep firing; a stop then ends the run at once with the figures of the
// entries read; the stuck worker is left, and is free again once its read
// returns.

#include "analysis/DirectoryScan.h"
#include "platform/QtEventPump.h"
#include "platform/ThreadedDirectoryListing.h"
#include "tests/StallingFuse.h"
#include "tests/TempTree.h"
#include "tests/doubles/ScanDoubles.h"
#include "tests/doubles/WorkerThreads.h"

#include <QTimer>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vastrel;
using namespace vastrel::tests;
using Kind = RecordingSink::Kind;

namespace {

// The entries a walk counts before it comes to the folder `stalled` (below
// `top`, "" for the top itself), that folder included, in the walk's order:
// their paths and sizes as readdir and lstat see them.
void prefixUpTo(const std::string &top, const std::string &relative, const std::string &stalled,
                std::vector<std::pair<std::string, std::uint64_t>> &out, bool &reached)
{
    if (relative == stalled) {
        reached = true;
        return;
    }
    DIR *dir = ::opendir((relative.empty() ? top : top + "/" + relative).c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat info {};
        if (path != stalled)
            ::lstat((top + "/" + path).c_str(), &info);
        out.emplace_back(path, S_ISDIR(info.st_mode) ? 0 : std::uint64_t(info.st_size));
        if (path == stalled || S_ISDIR(info.st_mode))
            prefixUpTo(top, path, stalled, out, reached);
        if (reached)
            break;
    }
    ::closedir(dir);
}

// One walk (ScanWalk) with the threaded listing and the real event pump, and
// a timer of 5 ms that counts its ticks; `stalled()` says when the disk is
// holding a call. Ten ticks after it first does, the stop is confirmed.
struct StalledWalk : ScanWalk<platform::ThreadedDirectoryListing, platform::QtEventPump> {
    int ticksWhileStalled = 0;
    bool stalledAtTheEnd = false;

    explicit StalledWalk(platform::ThreadedDirectoryListing::Options options = {})
        : ScanWalk(std::move(options))
    {
    }
    void run(const std::string &top, const std::function<bool()> &stalled)
    {
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!stalled())
                return;
            if (++ticksWhileStalled == 10)
                state.setStopRequested(true);
        });
        ticker.start(5);
        ScanWalk::run(top);
        stalledAtTheEnd = stalled();
    }
    void expectPrefix(const std::vector<std::pair<std::string, std::uint64_t>> &prefix)
    {
        EXPECT_TRUE(stalledAtTheEnd) << "the walk waited for the stalled call to return";
        EXPECT_GE(ticksWhileStalled, 10);
        EXPECT_EQ(state.fileCount(), std::int64_t(prefix.size()));
        std::uint64_t bytes = 0;
        std::vector<std::string> paths;
        for (const auto &[path, size] : prefix) {
            bytes += size;
            paths.push_back(path);
        }
        EXPECT_EQ(static_cast<std::uint64_t>(state.totalBytes()), bytes);
        EXPECT_EQ(nodePaths(), paths);
        EXPECT_TRUE(sink.only(Kind::NotEntered).empty());
        EXPECT_EQ(state.unreadableDirs(), 0);
        EXPECT_TRUE(sink.failures.empty());
    }
};

struct FuseCase {
    const char *name;
    StallingFuse::Stall stall;
    const char *stalled; // the folder or entry held back
    const char *waitsAt; // the folder the walk then waits for
};

class StalledFilesystem : public testing::TestWithParam<FuseCase> {};

// A test's own tree on disk, with folders before and after the stalled one.
void sampleTree(TempTree &tree)
{
    tree.file("a", 100);
    tree.dir("b");
    tree.file("b/x", 5);
    tree.file("b/y", 6);
    tree.dir("b/deeper");
    tree.file("b/deeper/q", 70);
    tree.file("c", 7);
    tree.dir("d");
    tree.file("d/z", 9);
}

} // namespace

// A FUSE filesystem whose server stops answering one call: the kernel holds
// a worker in getdents64 (a folder's listing, the top's too) or in statx (one
// file's attributes, so its folder cannot be finished).
TEST_P(StalledFilesystem, StopsWithTheEntriesReadWhileTheKernelHoldsAWorker)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    const FuseCase &c = GetParam();
    TempTree tree;
    tree.dir("mnt");
    const int before = threadsAtRest();
    std::vector<std::pair<std::string, std::uint64_t>> prefix;
    {
        StallingFuse fuse(
            tree / "mnt",
            {"a:100", "b/", "b/x:5", "b/y:6", "b/deeper/", "b/deeper/q:70", "c:7", "d/", "d/z:9"},
            c.stall, c.stalled);
        if (!fuse.mounted())
            GTEST_SKIP() << fuse.why();
        const std::vector<std::pair<std::string, std::uint64_t>> order = {
            {"a", 100}, {"b", 0}, {"b/x", 5}, {"b/y", 6}, {"b/deeper", 0}, {"b/deeper/q", 70}};
        if (*c.waitsAt)
            for (const auto &entry : order) {
                prefix.push_back(entry);
                if (entry.first == c.waitsAt)
                    break;
            }

        StalledWalk walk;
        walk.run(tree / "mnt", [&] { return fuse.holding(); });
        walk.expectPrefix(prefix);
        // The stuck reader keeps its place among the listing's readers, never
        // waited for; the others are free.
        const auto busy = [&walk](int count) {
            return holdsAfterAWhile([&] {
                const platform::ReaderPool::Counts now = walk.listing.readers();
                return now.readers - now.free == count;
            });
        };
        EXPECT_TRUE(busy(1));
        EXPECT_LE(walk.listing.readers().readers,
                  platform::ThreadedDirectoryListing::DefaultThreads);
        fuse.release();
        EXPECT_TRUE(busy(0)) << "the stuck reader did not come back";
    }
    EXPECT_LE(threadsAfterAWhile(before), before);
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, StalledFilesystem,
    testing::Values(FuseCase{"TopListing", StallingFuse::Stall::Listing, "", ""},
                    FuseCase{"FolderListing", StallingFuse::Stall::Listing, "b", "b"},
                    FuseCase{"DeepFolderListing", StallingFuse::Stall::Listing, "b/deeper",
                             "b/deeper"},
                    FuseCase{"FileAttributes", StallingFuse::Stall::Attributes, "b/y", "b"}),
    [](const testing::TestParamInfo<FuseCase> &info) { return std::string(info.param.name); });

// Where the kernel cannot be made to stall, the listing's read blocks until
// the test lets it go: at the top, at a folder and at a folder below it.
TEST(StalledListing, StopsWithTheEntriesReadWhileAReadBlocks)
{
    for (const std::string stalled : {"", "b", "b/deeper"}) {
        SCOPED_TRACE("stalled at \"" + stalled + "\"");
        TempTree tree;
        sampleTree(tree);
        std::vector<std::pair<std::string, std::uint64_t>> prefix;
        bool reached = false;
        prefixUpTo(tree.path(), "", stalled, prefix, reached);

        const int before = threadsAtRest();
        const auto gate = ReadGate::makeShared();
        platform::ThreadedDirectoryListing::Options options;
        options.beforeRead =
            [gate, at = stalled.empty() ? tree.path() : tree / stalled](const std::string &path) {
                if (path == at)
                    gate->pass();
            };
        {
            StalledWalk walk(options);
            walk.run(tree.path(), [&] { return gate->holding(); });
            walk.expectPrefix(prefix);
        }
        EXPECT_EQ(threadsAfterAWhile(before + 1), before + 1) << "only the blocked worker is left";
        gate->open();
        EXPECT_LE(threadsAfterAWhile(before), before);
    }
}
