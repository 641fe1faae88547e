// The walk over trees any user can plant, through the Linux listing
// (without reader threads and with them): a chain of
// 100,000 folders under tight limits, folders that can be listed but not
// searched, folders removed while they are walked, bind mounts, btrfs
// subvolumes and snapshots, and a process out of descriptors.

#include "analysis/DirectoryScan.h"
#include "tests/Mounts.h"
#include "tests/ScratchVolume.h"
#include "tests/TempTree.h"
#include "tests/doubles/Listings.h"
#include "tests/doubles/ScanDoubles.h"
#include "tests/doubles/WorkerThreads.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <pthread.h>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vastrel;
using namespace vastrel::tests;
using analysis::NoNode;
using Kind = RecordingSink::Kind;

namespace {

// One walk with a real listing and recording stand-ins, the tree on.
struct HostileWalk : ScanWalk<ListingOfKind> {
    explicit HostileWalk(ListingKind kind, int descriptors = PlentyOfDescriptors,
                         std::function<void(const std::string &)> beforeRead = {})
        : ScanWalk(kind, descriptors, std::move(beforeRead))
    {
    }
    std::uint64_t bytes() const { return static_cast<std::uint64_t>(state.totalBytes()); }
    // Nodes added, by path.
    std::set<std::string> nodes() const
    {
        const std::vector<std::string> paths = nodePaths();
        return {paths.begin(), paths.end()};
    }
};

// A sink that keeps nothing: a walk of any size in constant memory.
class CountingSink final : public analysis::ScanSink {
public:
    long unentered = 0;
    std::vector<std::string> failures;
    void notEntered(NodeId, analysis::NotEntered) override { ++unentered; }
    void failed(const analysis::WalkFailure &failure) override
    {
        failures.emplace_back(failure.error);
    }
};

void makeFileAt(int folder, const char *name, std::uint64_t size)
{
    const int fd = ::openat(folder, name, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
}

// The memory this process has taken from the heap and not let go, in bytes
// (0 under the sanitizers, whose allocators keep their own books).
std::uint64_t heapInUse()
{
    const struct mallinfo2 heap = ::mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// Runs `work` on a thread whose stack is `stackBytes` long, and waits for it.
// The thread allocates from the process's main heap, as the window's thread
// does, where memory given back shows in the resident size.
void onSmallStack(std::size_t stackBytes, const std::function<void()> &work)
{
    ::mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_attr_init(&attributes), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    auto *job = new std::function<void()>(work);
    ASSERT_EQ(::pthread_create(
                  &thread, &attributes,
                  [](void *argument) -> void * {
                      auto *run = static_cast<std::function<void()> *>(argument);
                      (*run)();
                      delete run;
                      return nullptr;
                  },
                  job),
              0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);
}

class DirectoryScanHostile : public testing::TestWithParam<ListingKind> {};

} // namespace

// A chain of 100,000 folders (any user makes one in seconds), walked on a
// 1 MiB stack with at most 64 descriptors for the whole process: it ends with
// exact figures and no box, holds no more than 64 directory descriptors, and
// holds no memory and no descriptor of it after the run.
TEST_P(DirectoryScanHostile, WalksAHundredThousandLevelsWithSmallLimits)
{
    constexpr int levels = 100000;
    std::uint64_t expectedBytes = 0;
    std::int64_t expectedCount = levels;
    // Made relative to descriptors, a file every thousand levels; on a tmpfs
    // where root may mount one, since other filesystems take long to remove
    // a chain this deep.
    const auto chain = [&](const std::string &top) {
        int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 1; level <= levels; ++level) {
            ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(next, 0);
            if (level % 1000 == 0) {
                makeFileAt(fd, "f", std::uint64_t(level) * 3);
                expectedBytes += std::uint64_t(level) * 3;
                ++expectedCount;
            }
            ::close(fd);
            fd = next;
        }
        makeFileAt(fd, "bottom", 12345);
        expectedBytes += 12345;
        ++expectedCount;
        ::close(fd);
    };
    TempTree tree;
    auto volume = std::make_unique<ScratchVolume>(VolumeKind::Tmpfs, tree, chain);
    if (!volume->usable()) {
        volume = std::make_unique<ScratchVolume>(VolumeKind::TemporaryFolder, tree, chain);
    }

    ScriptedPump pump;
    ScriptedControls controls;
    CountingSink sink;
    WalkState state;
    int mostHeld = 0;
    std::uint64_t deepest = 0;
    // The same walk of a small tree first, so that the comparison is of an
    // idle program before and after the deep walk, its code loaded both times.
    const auto walk = [&](const std::string &top) {
        onSmallStack(1 << 20, [&] {
            ListingOfKind listing(GetParam());
            analysis::DirectoryScan scan(listing, pump, controls, nullptr, {&state.tally(), &sink},
                                         state.stopFlag());
            scan.run(top, NoNode);
            mostHeld = listing.mostDescriptorsHeld();
        });
    };
    // Readers end in their own time once their listing has gone, and a
    // reader's heap cache goes with it: the heap is measured once they have.
    const int threads = threadsAtRest();
    TempTree small;
    small.dir("a");
    small.file("a/x", 5);
    walk(small.path());
    state.clearCounts();
    ASSERT_LE(threadsAfterAWhile(threads), threads);
    const std::uint64_t before = heapInUse();
    const int descriptorsBefore = descriptorsOfThisProcess();

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    pump.action = [&](long) {
        if (!deepest && state.fileCount() >= levels)
            deepest = heapInUse();
    };
    walk(volume->top());
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_LE(threadsAfterAWhile(threads), threads);
    const std::uint64_t after = heapInUse();

    EXPECT_TRUE(sink.failures.empty()) << sink.failures.front();
    EXPECT_EQ(state.fileCount(), expectedCount);
    EXPECT_EQ(static_cast<std::uint64_t>(state.totalBytes()), expectedBytes);
    EXPECT_EQ(state.unreadableDirs(), 0);
    EXPECT_EQ(sink.unentered, 0);
    EXPECT_LE(mostHeld, 64);
    // What the walk took, its depth's and its listing's, was all let go (a
    // few hundred bytes may be the runtime's own, such as a thread's first
    // allocation).
    EXPECT_LT(after, before + 16384)
        << "heap in use before " << before << ", at the bottom " << deepest << ", after " << after;
    EXPECT_EQ(descriptorsOfThisProcess(), descriptorsBefore);
    std::printf("[ figures  ] depth %d, descriptors held at most %d, heap in use before %.1f MiB, "
                "at the bottom %.1f MiB, after %.1f MiB\n",
                levels, mostHeld, before / 1048576.0, deepest / 1048576.0, after / 1048576.0);
}

// A folder that can be listed but not searched (what chmod -R 644 leaves)
// holds 200 files whose sizes cannot be read: it is counted once, as an
// unreadable folder with its own reason, its names are not counted, and no
// box is shown (there used to be one per file).
TEST_P(DirectoryScanHostile, CountsAFolderThatCannotBeSearchedOnceWithoutABox)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to switch to another user";
    TempTree tree;
    tree.file("plain", 100);
    tree.dir("listable");
    for (int i = 0; i < 200; ++i)
        tree.file("listable/f" + std::to_string(i), 10);
    tree.dir("listable/sub");
    tree.file("after", 20);
    ::chmod((tree / "listable").c_str(), 0444);

    const int status = asNobody(tree, [&] {
        HostileWalk walk(GetParam());
        walk.run(tree.path());
        const auto notEntered = walk.sink.only(Kind::NotEntered);
        if (!walk.sink.faults().empty())
            return 1;
        if (walk.state.fileCount() != 3 || walk.bytes() != 120 || walk.state.unreadableDirs() != 1)
            return 2;
        if (notEntered.size() != 1 || notEntered[0].path != "listable" ||
            notEntered[0].why != analysis::NotEntered::Unsearchable)
            return 3;
        return walk.nodes() == std::set<std::string>{"plain", "listable", "after"} ? 0 : 4;
    });
    if (status == 77)
        GTEST_SKIP() << "cannot walk the temporary folder as another user";
    EXPECT_EQ(status, 0);
}

// A folder removed while the walk reads it (between its opening and its
// first read, or once its first files are counted): what was
// counted stays, the folder is marked vanished and counted unreadable, and
// no box appears, nameless or not.
TEST_P(DirectoryScanHostile, StaysSilentAboutAFolderRemovedWhileItIsRead)
{
    TempTree tree;
    tree.dir("big");
    for (int i = 0; i < 600; ++i)
        tree.file("big/" + wideName(i), 1);
    for (int i = 0; i < 5; ++i)
        tree.file("top" + std::to_string(i), 7);

    std::atomic<bool> removed{false};
    const auto removeBig = [&] {
        removed = true;
        for (int i = 0; i < 600; ++i)
            tree.remove("big/" + wideName(i));
        tree.remove("big");
    };
    HostileWalk walk(GetParam(), PlentyOfDescriptors, [&](const std::string &path) {
        if (path == tree / "big")
            removeBig();
    });
    walk.pump.action = [&](long) {
        const auto &calls = walk.sink.calls;
        if (removed || calls.empty() || calls.back().kind != Kind::File ||
            calls.back().path.rfind("big/", 0) != 0)
            return;
        removeBig();
    };
    walk.run(tree.path());

    ASSERT_TRUE(removed);
    EXPECT_TRUE(walk.sink.faults().empty()) << walk.sink.faults().front().text;
    const auto notEntered = walk.sink.only(Kind::NotEntered);
    ASSERT_EQ(notEntered.size(), 1u);
    EXPECT_EQ(notEntered[0].path, "big");
    EXPECT_EQ(notEntered[0].why, analysis::NotEntered::Vanished);
    EXPECT_EQ(walk.state.unreadableDirs(), 1);
    EXPECT_EQ(walk.state.fileCount(), std::int64_t(walk.nodes().size()));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(walk.nodes().count("top" + std::to_string(i)));
}

// Folders and files created, renamed and removed by another thread while the
// walk runs, thirty times, with plenty of descriptors and with the fewest:
// never a box, every entry counted is one node (the entries add up to the
// files and folders counted), and what stays put is counted, once.
// Run under AddressSanitizer and ThreadSanitizer too (make test-asan,
// make test-tsan).
TEST_P(DirectoryScanHostile, StaysSilentWhileFoldersComeAndGo)
{
    TempTree tree;
    std::set<std::string> steady;
    for (const char *folder : {"s1", "s1/s2", "s1/s2/s3", "churn"}) {
        tree.dir(folder);
        steady.insert(folder);
    }
    for (int i = 0; i < 40; ++i) {
        const std::string name = (i % 2 ? "s1/s2/s3/f" : "s1/f") + std::to_string(i);
        tree.file(name, std::uint64_t(i));
        steady.insert(name);
    }
    for (int folder = 0; folder < 20; ++folder) { // enough that the churn goes on during a walk
        const std::string bulk = "s1/s2/bulk" + std::to_string(folder);
        tree.dir(bulk);
        steady.insert(bulk);
        for (int i = 0; i < 50; ++i) {
            tree.file(bulk + "/g" + std::to_string(i), std::uint64_t(i));
            steady.insert(bulk + "/g" + std::to_string(i));
        }
    }

    std::atomic<bool> stop{false};
    std::thread churn([&] {
        const std::string base = tree / "churn";
        const auto touch = [](const std::string &path) {
            ::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        };
        for (long round = 0; !stop; ++round) {
            const std::string made = base + "/a" + std::to_string(round % 7);
            const std::string moved = base + "/m" + std::to_string(round % 7);
            std::string deepest = made;
            ::mkdir(made.c_str(), 0755);
            touch(base + "/loose" + std::to_string(round % 5));
            for (int level = 0; level < 6; ++level) {
                deepest += "/b";
                ::mkdir(deepest.c_str(), 0755);
                touch(deepest + "/x");
            }
            ::rename((deepest + "/x").c_str(), (deepest + "/y").c_str());
            ::rename(made.c_str(), moved.c_str()); // the whole folder moves
            deepest.replace(0, made.size(), moved);
            ::unlink((deepest + "/y").c_str());
            for (std::string path = deepest; path.size() > moved.size();
                 path.resize(path.rfind('/'))) {
                ::unlink((path + "/x").c_str());
                ::rmdir(path.c_str());
            }
            ::rmdir(moved.c_str());
            ::unlink((base + "/loose" + std::to_string((round + 2) % 5)).c_str());
        }
    });
    int sawChanges = 0; // walks that met folders or files of the churn
    for (int run = 0; run < 30; ++run) {
        HostileWalk walk(GetParam(), run % 2 ? 2 : PlentyOfDescriptors);
        walk.pump.action = [](long) { std::this_thread::yield(); }; // let the folders change
        walk.run(tree.path());
        EXPECT_TRUE(walk.sink.faults().empty())
            << "run " << run << ": " << walk.sink.faults().front().text;
        const std::vector<std::string> paths = walk.nodePaths();
        EXPECT_EQ(walk.state.fileCount(), std::int64_t(paths.size())) << "run " << run;
        // A name removed and made again while its folder is read may be listed
        // twice, once for each file (a RAM disk lists the new one at the end);
        // a name that stays put is listed once.
        std::set<std::string> nodes;
        for (const std::string &path : paths) {
            if (!nodes.insert(path).second) {
                EXPECT_TRUE(path.starts_with("churn/")) << "run " << run << ": " << path;
            }
        }
        EXPECT_TRUE(std::includes(nodes.begin(), nodes.end(), steady.begin(), steady.end()))
            << "run " << run;
        sawChanges += nodes.lower_bound("churn/") != nodes.lower_bound("churn0");
    }
    stop = true;
    churn.join();
    EXPECT_GT(sawChanges, 0);
}

// Bind mounts of the volume's own filesystem, one of a folder and one of the
// whole walk into itself, recursively: each is counted as an entry and not
// entered, so nothing is counted twice, and neither is unreadable.
TEST_P(DirectoryScanHostile, CountsBindMountsWithoutEnteringThem)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    tree.dir("data");
    tree.file("data/a", 10000);
    tree.file("data/b", 20000);
    tree.dir("bound");
    tree.dir("loop");
    if (::mount((tree / "data").c_str(), (tree / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here";
    Mounts mounts(tree / "bound");
    ASSERT_EQ(
        ::mount(tree.path().c_str(), (tree / "loop").c_str(), nullptr, MS_BIND | MS_REC, nullptr),
        0);
    mounts.add(tree / "loop");

    HostileWalk walk(GetParam());
    walk.run(tree.path());
    EXPECT_TRUE(walk.sink.faults().empty());
    EXPECT_EQ(walk.nodes(), (std::set<std::string>{"data", "data/a", "data/b", "bound", "loop"}));
    EXPECT_EQ(walk.state.fileCount(), 5);
    EXPECT_EQ(walk.bytes(), 30000u);
    EXPECT_EQ(walk.state.unreadableDirs(), 0);
    for (const auto &call : walk.sink.only(Kind::NotEntered))
        EXPECT_EQ(call.why, analysis::NotEntered::OtherDevice) << call.path;
    EXPECT_EQ(walk.sink.only(Kind::NotEntered).size(), 2u);
}

// A btrfs volume holding a subvolume and a snapshot of the volume's own top
// (which holds every file again): like mounts, each is counted as an entry
// and not entered, so no file is counted twice, and neither is unreadable.
TEST_P(DirectoryScanHostile, CountsSubvolumesWithoutEnteringThem)
{
    TempTree tree;
    ScratchVolume volume(VolumeKind::BtrfsImage, tree, [](const std::string &top) {
        ASSERT_EQ(::mkdir((top + "/data").c_str(), 0755), 0);
        makeFile(top + "/data/a", 10000);
        ASSERT_TRUE(runCommand("btrfs subvolume create '" + top + "/inner' >/dev/null"));
        makeFile(top + "/inner/b", 20000);
        ASSERT_TRUE(
            runCommand("btrfs subvolume snapshot '" + top + "' '" + top + "/copy' >/dev/null"));
    });
    if (!volume.usable())
        GTEST_SKIP() << volume.why();

    HostileWalk walk(GetParam());
    walk.run(volume.top());
    EXPECT_TRUE(walk.sink.faults().empty());
    EXPECT_EQ(walk.nodes(), (std::set<std::string>{"data", "data/a", "inner", "copy"}));
    EXPECT_EQ(walk.state.fileCount(), 4);
    EXPECT_EQ(walk.bytes(), 10000u);
    EXPECT_EQ(walk.state.unreadableDirs(), 0);
    for (const auto &call : walk.sink.only(Kind::NotEntered))
        EXPECT_EQ(call.why, analysis::NotEntered::OtherDevice) << call.path;
    EXPECT_EQ(walk.sink.only(Kind::NotEntered).size(), 2u);
}

// The process runs out of descriptors in the middle of a walk (something else
// took them all): the folders not opened yet cannot be opened (all thirty
// read ahead, all but the first on the walk's thread), and one box says so,
// naming one of them by its path; each is counted as unreadable.
TEST_P(DirectoryScanHostile, ShowsOneBoxForAFolderWhoseSubfoldersCannotBeOpened)
{
#ifdef __SANITIZE_ADDRESS__
    // UBSan checks the box's first virtual call through a pipe of its own,
    // and with no descriptor left it reports an object as broken that is not.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    TempTree tree;
    for (int i = 0; i < 30; ++i) {
        tree.dir("sub" + std::to_string(i));
        tree.file("sub" + std::to_string(i) + "/inside", 5);
    }

    // Taken after the top was opened: from the first yield after the first
    // folder and its file were counted (the walk has read that folder whole
    // then, in whatever order the filesystem lists the top, and takes back
    // what it lets go), or, read ahead, just before a worker reads it.
    std::vector<int> taken;
    const auto takeAll = [&] {
        for (int fd; (fd = ::dup(0)) >= 0;)
            taken.push_back(fd);
    };
    HostileWalk walk(GetParam(), PlentyOfDescriptors, [&](const std::string &path) {
        if (path == tree.path())
            takeAll();
    });
    if (GetParam() == ListingKind::SingleThreaded)
        walk.pump.action = [&](long) {
            if (walk.state.fileCount() >= 2)
                takeAll();
        };
    walk.run(tree.path());
    for (const int fd : taken)
        ::close(fd);

    ASSERT_FALSE(taken.empty());
    // One failure a box would show: the others repeat it for the same top.
    const auto faults = walk.sink.faults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].text.rfind("Too many open files: " + tree.path() + "/sub", 0), 0u)
        << faults[0].text;
    const int lost = GetParam() == ListingKind::SingleThreaded ? 29 : 30;
    EXPECT_EQ(walk.sink.failures.size(), std::size_t(lost));
    EXPECT_EQ(walk.state.fileCount(), 30 + (30 - lost));
    EXPECT_EQ(walk.state.unreadableDirs(), lost);
}

VASTREL_ON_BOTH_LISTINGS(DirectoryScanHostile);
