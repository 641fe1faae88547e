// The listing read ahead on worker threads against the same listing without
// workers, and both against an independent walk: the same entries, statuses
// and order on every kind of filesystem, at any depth, with few descriptors
// and a small memory budget; directories swapped in while they wait to be
// read; walks that end early; no worker left after.

#include "platform/ThreadedDirectoryListing.h"

#include "tests/ScratchVolume.h"
#include "tests/TempTree.h"
#include "tests/WaitFactor.h"
#include "tests/doubles/IndependentWalk.h"
#include "tests/doubles/Listings.h"
#include "tests/doubles/WorkerThreads.h"
#include "tests/platform/ListingWalk.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace vastrel;
using namespace vastrel::platform;
using namespace vastrel::tests;

namespace {

// A top wider than one read (wideTop) with twelve folders among its files,
// each with a chain of 40 levels holding a file and a side folder at every
// level (so directories far above come back into use after a deep descent),
// hard links and symbolic links.
void wideWithDeepChains(const std::string &top)
{
    wideTop(top, [](std::string level, int i) {
        ASSERT_EQ(::mkdir(level.c_str(), 0755), 0) << level;
        for (int depth = 0; depth < 40; ++depth) {
            makeFile(level + "/f", std::uint64_t(i + depth));
            ASSERT_EQ(::mkdir((level + "/side").c_str(), 0755), 0);
            makeFile(level + "/side/g", 4097);
            level += "/d";
            ASSERT_EQ(::mkdir(level.c_str(), 0755), 0) << level;
        }
    });
    ASSERT_EQ(::link((top + "/" + wideName(0)).c_str(), (top + "/hard").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (top + "/soft").c_str()), 0);
}

// The subfolders of `path` in the order the filesystem lists them, which is
// the order the walk enters them.
std::vector<std::string> foldersInListingOrder(const std::string &path)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(path.c_str());
    while (const dirent *entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && entry->d_type == DT_DIR)
            names.push_back(name);
    }
    if (dir)
        ::closedir(dir);
    return names;
}

class ThreadedAgainstSingle : public testing::TestWithParam<VolumeKind> {};

} // namespace

// What an independent walk finds, and the same lines, in the same order, as
// the listing without workers gives, on every kind of filesystem: with the
// walk asking ready() or just opening, with no worker, one or several, with
// the fewest descriptors and a budget far smaller than the tree (so workers
// wait for room), and without openat2. The workers hold no more descriptors
// than allowed, and none remains after.
TEST_P(ThreadedAgainstSingle, ListsWhatTheSingleThreadedListingLists)
{
    TempTree tree;
    ScratchVolume volume(GetParam(), tree, wideWithDeepChains);
    if (!volume.usable())
        GTEST_SKIP() << volume.why();
    const int before = threadsAtRest();

    ThreadedDirectoryListing single(singleThreaded());
    const std::vector<std::string> expected = walkAnswers(single, volume.top(), false);
    ASSERT_GT(expected.size(), 3000u);
    EXPECT_EQ(entriesOf(expected), independentWalk(volume.top()));

    struct Case {
        int threads;
        int descriptors;
        std::size_t budget;
        bool openat2;
        bool ask;
    };
    // The fewest descriptors are 2 + 3 per worker.
    for (const Case &c : {Case{4, 32, 32 << 20, true, true}, Case{1, 5, 32 << 20, true, true},
                          Case{3, 11, 4096, true, true}, Case{2, 8, 1 << 20, false, false},
                          Case{8, 32, 64 << 10, true, false}, Case{0, 2, 4096, true, true},
                          Case{0, 2, 1 << 20, false, false}}) {
        SCOPED_TRACE(testing::Message()
                     << c.threads << " threads, " << c.descriptors << " descriptors, budget "
                     << c.budget << ", openat2 " << c.openat2 << ", ready() asked " << c.ask);
        ThreadedDirectoryListing::Options options;
        options.threads = c.threads;
        options.descriptors = c.descriptors;
        options.budgetBytes = c.budget;
        options.openat2 = c.openat2;
        {
            ThreadedDirectoryListing threaded(options);
            EXPECT_EQ(walkAnswers(threaded, volume.top(), c.ask), expected);
            EXPECT_LE(threaded.figures().mostDescriptors, c.descriptors);
            EXPECT_GT(threaded.figures().mostDescriptors, 0);
            EXPECT_LE(threaded.readers().readers, c.threads);
        }
        EXPECT_LE(threadsAfterAWhile(before), before);
    }
}

VASTREL_ON_EVERY_VOLUME(ThreadedAgainstSingle);

// A folder renamed away while its subfolders wait to be read, and another put
// in its place: with one worker and the fewest descriptors, the folder's own
// descriptor has been given up by then (the levels of a deep chain with a
// side folder each, still to open, hold theirs), so it is opened again from
// the top by name, found to be another directory, and its subfolder is
// Vanished; none of the new folder is listed.
TEST(ThreadedListing, RefusesAFolderSwappedInWhileItsSubfoldersWait)
{
    TempTree tree;
    tree.dir("a");
    tree.dir("a/c");
    tree.file("a/c/old", 5);
    // The chain starts in a folder listed before "c", so that "c" is still to
    // open while the walk goes down; the order is the filesystem's (by hash on
    // a disk, newest first on a RAM disk), so names are tried until one is.
    std::string deepest;
    for (int tried = 0; deepest.empty(); ++tried) {
        const std::string first = "a/b" + std::to_string(tried);
        tree.dir(first);
        if (foldersInListingOrder(tree / "a").front() == first.substr(2))
            deepest = first;
        else
            ASSERT_EQ(::rmdir((tree / first).c_str()), 0);
    }
    for (int level = 1; level <= 30; ++level) {
        const std::string next = "l" + std::to_string(level);
        // A side folder listed after the chain's next level, so that it is
        // still to open while the walk goes down.
        tree.dir(deepest + "/side0");
        tree.dir(deepest + "/" + next);
        for (int side = 1; foldersInListingOrder(tree / deepest).back() == next; ++side)
            tree.dir(deepest + "/side" + std::to_string(side));
        deepest += "/" + next;
    }
    ThreadedDirectoryListing::Options options;
    options.threads = 1;
    options.descriptors = 5;
    std::atomic<bool> swapped{false};
    options.beforeRead = [&](const std::string &path) {
        if (path != tree / deepest)
            return;
        ASSERT_EQ(::rename((tree / "a").c_str(), (tree / "gone").c_str()), 0);
        tree.dir("a");
        tree.dir("a/c");
        tree.file("a/c/new", 7);
        swapped = true;
    };
    ThreadedDirectoryListing listing(options);
    const std::vector<std::string> seen = walkAnswers(listing, tree.path(), true);
    ASSERT_TRUE(swapped);
    int vanished = 0;
    for (const std::string &line : seen) {
        EXPECT_EQ(line.find("/a/c/"), std::string::npos) << line;
        if (line.rfind("open /a/c ", 0) == 0) {
            EXPECT_EQ(line, "open /a/c " + std::to_string(int(OpenStatus::Vanished)) +
                                " No such file or directory: " + tree.path() + "/a/c");
            ++vanished;
        }
    }
    EXPECT_EQ(vanished, 1);
}

// A walk that ends early, with directories still open and one reader stuck
// in a read that does not return: endWalk() comes back at once, waiting for
// no reader; the stuck one keeps its place and the others are free for the
// next walk, which starts at once (with one reader more, in the stuck one's
// place) and lists everything. Once the read returns, the stuck reader is
// free again; the readers end with the listing.
TEST(ThreadedListing, EndsAtOnceAndKeepsItsReadersForTheNextWalk)
{
    TempTree tree;
    for (int i = 0; i < 20; ++i) {
        tree.dir("d" + std::to_string(i));
        tree.file("d" + std::to_string(i) + "/f", 10);
    }
    const int before = threadsAtRest();
    const auto gate = ReadGate::makeShared();
    ThreadedDirectoryListing::Options options;
    options.threads = 3;
    options.beforeRead = [gate, stalled = tree / "d7"](const std::string &path) {
        if (path == stalled)
            gate->passAfterTheFirst(); // the stalled disk, until the test lets go
    };
    {
        ThreadedDirectoryListing listing(options);
        const auto freeReaders = [&listing](int count) {
            return holdsAfterAWhile([&] {
                const ReaderPool::Counts now = listing.readers();
                return now.free == count;
            });
        };
        listing.beginWalk(tree.path());
        while (!listing.ready({}, {}, 1'000'000)) {
        }
        const OpenResult root = listing.openRoot(tree.path());
        ASSERT_EQ(root.status, OpenStatus::Opened);
        DirEntry entry;
        std::string error;
        ASSERT_EQ(listing.read(root.handle, entry, error), ReadStatus::Entry);
        ASSERT_TRUE(gate->awaitHolding()); // a reader has come to d7 and hangs there

        // endWalk() returns with the reader still held: it did not wait for it.
        listing.endWalk();
        EXPECT_TRUE(gate->holding());
        EXPECT_TRUE(freeReaders(2));
        EXPECT_EQ(listing.readers().readers, 3);
        // A reader names itself once it runs, which under load may be a while.
        EXPECT_TRUE(holdsAfterAWhile(
            [] { return threadsOfThisProcess(ThreadedDirectoryListing::WorkerName) == 3; }));

        ThreadedDirectoryListing single(singleThreaded());
        EXPECT_EQ(walkAnswers(listing, tree.path(), true), walkAnswers(single, tree.path(), false));
        EXPECT_TRUE(freeReaders(3));
        EXPECT_EQ(listing.readers().readers, 4);
        gate->open();
        EXPECT_TRUE(freeReaders(4)) << "the stuck reader did not come back";
    }
    EXPECT_LE(threadsAfterAWhile(before), before);
}

namespace {

// Holds every worker at the start of each directory's reading until the test
// lets that one go, so that the test decides in which order readings end.
class ReadTurns {
public:
    void arrive(const std::string &path)
    {
        std::unique_lock lock(m_mutex);
        m_waiting.push_back(path);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_all || m_released.count(path) > 0; });
    }
    // Waits until a worker holds at `path`; false after five seconds (times
    // the wait factor).
    bool awaitHolding(const std::string &path)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, patience(std::chrono::seconds(5)), [&] {
            return std::find(m_waiting.begin(), m_waiting.end(), path) != m_waiting.end();
        });
    }
    // The directory a worker comes to next after `count` have come; empty
    // after five seconds (times the wait factor).
    std::string awaitArrival(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, patience(std::chrono::seconds(5)),
                           [&] { return m_waiting.size() > count; });
        return m_waiting.size() > count ? m_waiting[count] : std::string();
    }
    std::size_t arrivals()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting.size();
    }
    void release(const std::string &path)
    {
        std::lock_guard lock(m_mutex);
        m_released.insert(path);
        m_changed.notify_all();
    }
    void releaseAll()
    {
        std::lock_guard lock(m_mutex);
        m_all = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_waiting; // every arrival, in order
    std::set<std::string> m_released;
    bool m_all = false;
};

} // namespace

// Two workers, the readings ending in an order the test chooses: the first
// folder F and the second S are read at once; F ends first and a worker goes
// on to F's first subfolder, which it holds; then S ends. The worker free now
// takes F's second subfolder, the next the walk will need, not one of S's
// subfolders, although S's were queued last.
TEST(ThreadedListing, ReadsInTheWalksOrderWhateverOrderReadingsEnd)
{
    TempTree tree;
    for (const char *name : {"one", "two"}) {
        tree.dir(name);
        for (int i = 0; i < 4; ++i)
            tree.dir(std::string(name) + "/sub" + std::to_string(i));
    }
    const std::vector<std::string> top = foldersInListingOrder(tree.path());
    ASSERT_EQ(top.size(), 2u);
    const std::string first = tree / top[0], second = tree / top[1];
    const std::vector<std::string> firstSubs = foldersInListingOrder(first);
    const std::vector<std::string> secondSubs = foldersInListingOrder(second);
    ASSERT_EQ(firstSubs.size(), 4u);

    auto turns = std::make_shared<ReadTurns>();
    ThreadedDirectoryListing::Options options;
    options.threads = 2;
    options.beforeRead = [turns](const std::string &path) { turns->arrive(path); };
    ThreadedDirectoryListing listing(options);
    listing.beginWalk(tree.path());
    ASSERT_TRUE(turns->awaitHolding(tree.path()));
    turns->release(tree.path());
    ASSERT_TRUE(turns->awaitHolding(first));
    ASSERT_TRUE(turns->awaitHolding(second));
    turns->release(first);
    ASSERT_TRUE(turns->awaitHolding(first + "/" + firstSubs[0]));
    const std::size_t before = turns->arrivals();
    turns->release(second);
    EXPECT_EQ(turns->awaitArrival(before), first + "/" + firstSubs[1]);

    turns->releaseAll();
    listing.endWalk();
}

// Workers read ahead only while the listings read and not yet taken stay
// within the budget: with the walk taking nothing, they stop after a few
// folders of forty, however long they are given (the folders being read when
// the budget fills may pass it, by a listing each).
TEST(ThreadedListing, ReadsAheadNoMoreThanItsBudget)
{
    TempTree tree;
    for (int i = 0; i < 40; ++i) {
        const std::string folder = "d" + std::to_string(i);
        tree.dir(folder);
        for (int j = 0; j < 60; ++j)
            tree.file(folder + "/file-" + std::to_string(j), 1);
    }
    constexpr std::size_t budget = 16 * 1024;
    std::atomic<int> reads{0};
    ThreadedDirectoryListing::Options options;
    options.threads = 2;
    options.budgetBytes = budget;
    options.beforeRead = [&reads](const std::string &) { ++reads; };
    ThreadedDirectoryListing listing(options);
    listing.beginWalk(tree.path());
    // Past the budget they would read all 41 folders within moments; two
    // seconds (times the wait factor) show that they stopped.
    const auto until = std::chrono::steady_clock::now() + patience(std::chrono::seconds(2));
    while (reads < 41 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::size_t ahead = listing.figures().mostBytesAhead;
    listing.endWalk();
    EXPECT_LT(reads, 41);
    EXPECT_GT(ahead, 0u);
    EXPECT_LT(ahead, 3 * budget);
    std::printf("[ figures  ] budget %zu bytes, read ahead at most %zu bytes in %d folders\n",
                budget, ahead, int(reads));
}

// One folder far larger than the budget is handed over in chunks: with the
// walk holding its first chunk and reading nothing, the workers read ahead
// no more than the budget and a chunk each, not the folder whole; then the
// walk reads it all, in the filesystem's order, and once readable() says the
// next entries are there, read() gives one (a walk that heard Pending again
// would go round without ever waiting).
TEST(ThreadedListing, ReadsAHugeFolderInChunksWithinItsBudget)
{
    TempTree tree;
    tree.dir("huge");
    constexpr int files = 20000;
    for (int i = 0; i < files; ++i)
        makeFile(tree / ("huge/" + std::string(40, 'n') + std::to_string(i)), 1);
    constexpr std::size_t budget = 64 * 1024;
    ThreadedDirectoryListing::Options options;
    options.threads = 2;
    options.budgetBytes = budget;
    ThreadedDirectoryListing listing(options);
    listing.beginWalk(tree / "huge");
    const OpenResult top = listing.openRoot(tree / "huge");
    ASSERT_EQ(top.status, OpenStatus::Opened) << top.error;
    // Read whole, the folder would take over a mebibyte within moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::size_t ahead = listing.figures().mostBytesAhead;
    EXPECT_GT(ahead, 0u);
    EXPECT_LT(ahead, budget + 2 * 160 * 1024);

    std::set<std::string> names;
    DirEntry entry;
    std::string error;
    bool saidReadable = false;
    for (;;) {
        const ReadStatus status = listing.read(top.handle, entry, error);
        if (status == ReadStatus::Pending) {
            ASSERT_FALSE(saidReadable) << "Pending after readable(), at entry " << names.size();
            while (!listing.readable(top.handle, 1'000'000)) {
            }
            saidReadable = true;
            continue;
        }
        saidReadable = false;
        if (status == ReadStatus::End)
            break;
        ASSERT_EQ(status, ReadStatus::Entry) << error;
        EXPECT_TRUE(names.insert(std::string(entry.name)).second) << entry.name;
    }
    EXPECT_EQ(names.size(), std::size_t(files + 2));
    EXPECT_TRUE(listing.close(top.handle, error));
    EXPECT_LT(listing.figures().mostBytesAhead, budget + 2 * 160 * 1024);
    std::printf("[ figures  ] a folder of %d files, budget %zu bytes: read ahead at most %zu "
                "bytes\n",
                files, budget, listing.figures().mostBytesAhead);
    listing.endWalk();
}

// The process has two descriptors left for the listing (something else took
// the rest): workers that find none give up the unused ones they keep, and
// fewer of them read at once, so the listing answers what it answers without
// workers, with one worker or several. Wide folders among the chains are read
// in several chunks, their descriptors given up and taken back between them.
TEST(ThreadedListing, ListsEverythingWithTwoDescriptorsLeft)
{
    TempTree tree;
    for (int i = 0; i < 8; ++i) {
        tree.dir("w" + std::to_string(i));
        for (int f = 0; f < 4000; ++f)
            tree.file("w" + std::to_string(i) + "/" + std::to_string(f), 1);
    }
    for (int i = 0; i < 12; ++i) {
        std::string folder = "d" + std::to_string(i);
        tree.dir(folder);
        for (int depth = 0; depth < 3; ++depth) {
            tree.file(folder + "/f", 3);
            folder += "/s";
            tree.dir(folder);
        }
    }
    ThreadedDirectoryListing single(singleThreaded());
    const std::vector<std::string> expected = walkAnswers(single, tree.path(), false);
    const int before = threadsAtRest();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    for (const int threads : {1, 2, 4}) {
        for (int round = 0; round < 5; ++round) {
            // The readers of the listing before end in their own time, and
            // may hold a descriptor until they do.
            ASSERT_LE(threadsAfterAWhile(before), before);
            // The lowest limit under which two descriptor numbers are free.
            int limit = 0;
            for (int free = 0; free < 2; ++limit)
                free += ::fcntl(limit, F_GETFD) < 0;
            ThreadedDirectoryListing::Options options;
            options.threads = threads;
            ThreadedDirectoryListing listing(options);
            rlimit tight = saved;
            tight.rlim_cur = rlim_t(limit);
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
            const std::vector<std::string> answers = walkAnswers(listing, tree.path(), true);
            ::setrlimit(RLIMIT_NOFILE, &saved);
            EXPECT_EQ(answers, expected) << threads << " workers, round " << round;
        }
    }
}

// A folder the walk leaves at once without entering it (one that holds
// itself) takes what the readers read below it off their budget: they go on
// to read ahead what the walk needs next, all of it, without being asked,
// rather than only what the walk waits for, for the rest of the walk.
TEST(ThreadedListing, ForgetsWhatWasReadBelowAFolderLeftUnentered)
{
    TempTree tree;
    tree.dir("p");
    tree.dir("q");
    const std::vector<std::string> order = foldersInListingOrder(tree.path());
    ASSERT_EQ(order.size(), 2u);
    const std::string left = order[0];
    const std::string next = order[1];
    // Far more below the folder left than the budget holds (its subfolders
    // take some 140 KiB), the folder after it far less (some 25 KiB).
    for (int i = 0; i < 40; ++i) {
        const std::string folder = left + "/s" + std::to_string(i);
        tree.dir(folder);
        for (int f = 0; f < 20; ++f)
            tree.file(folder + "/" + wideName(f), 1);
    }
    constexpr int following = 30;
    for (int i = 0; i < following; ++i)
        tree.dir(next + "/t" + std::to_string(i));
    auto readAhead = std::make_shared<std::atomic<int>>(0);
    ThreadedDirectoryListing::Options options;
    options.threads = 2;
    options.budgetBytes = 64 * 1024;
    options.beforeRead = [readAhead, inside = "/" + next + "/"](const std::string &path) {
        if (path.find(inside) != std::string::npos)
            ++*readAhead;
    };
    ThreadedDirectoryListing listing(options);
    const OpenResult top = listing.openRoot(tree.path());
    ASSERT_EQ(top.status, OpenStatus::Opened) << top.error;
    const OpenResult folder = openEntry(listing, top.handle, left);
    ASSERT_EQ(folder.status, OpenStatus::Opened) << folder.error;
    std::string error;
    EXPECT_TRUE(listing.close(folder.handle, error));

    const auto until = std::chrono::steady_clock::now() + patience(std::chrono::seconds(30));
    while (*readAhead < following && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(*readAhead, following);
    listing.endWalk();
}

// The process may start no more threads (a thread limit reached): with none
// at all the walk reads on its own thread, the top there at once, and with
// some refused it reads with those that started; either way it answers what
// the listing answers with no worker started, and no worker is left after.
TEST(ThreadedListing, ListsEverythingWhenThreadsAreRefused)
{
    TempTree tree;
    wideWithDeepChains(tree.path());
    ThreadedDirectoryListing single(singleThreaded());
    const std::vector<std::string> expected = walkAnswers(single, tree.path(), false);
    const int before = threadsAtRest();
    for (const int allowed : {0, 1}) {
        for (const bool ask : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << allowed << " threads allowed, ready() asked " << ask);
            auto started = std::make_shared<std::atomic<int>>(0);
            ThreadedDirectoryListing::Options options;
            options.threads = 3;
            options.startThread = [started, allowed](std::function<void()> body) {
                if (started->fetch_add(1) >= allowed)
                    throw std::system_error(EAGAIN, std::generic_category(), "no more threads");
                return std::thread(std::move(body));
            };
            {
                ThreadedDirectoryListing listing(options);
                if (allowed == 0) {
                    // Nothing is read ahead: the top is the walk's to read now.
                    listing.beginWalk(tree.path());
                    ASSERT_TRUE(listing.ready({}, {}, 0));
                    EXPECT_EQ(threadsOfThisProcess(ThreadedDirectoryListing::WorkerName), 0);
                }
                EXPECT_EQ(walkAnswers(listing, tree.path(), ask), expected);
                EXPECT_EQ(listing.readers().readers, allowed);
            }
            EXPECT_LE(threadsAfterAWhile(before), before);
        }
    }
}

namespace {

// Passes every call on to a listing and remembers, by its path, the
// directory the walk asked for last (to open, or to read on).
class AskingListing final : public DirectoryListing {
public:
    explicit AskingListing(DirectoryListing &inner) : m_inner(inner) {}
    std::string asked() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

    void beginWalk(const std::string &rootPath) override
    {
        ask(rootPath);
        m_inner.beginWalk(rootPath);
    }
    bool ready(DirHandle parent, std::string_view name, std::int64_t waitNs) override
    {
        ask(parent.valid() ? pathOf(parent, name) : m_asked);
        return m_inner.ready(parent, name, waitNs);
    }
    bool readable(DirHandle dir, std::int64_t waitNs) override
    {
        ask(m_paths[dir.value]);
        return m_inner.readable(dir, waitNs);
    }
    void endWalk() override { m_inner.endWalk(); }
    OpenResult openRoot(const std::string &path) override
    {
        ask(path);
        return opened(path, m_inner.openRoot(path));
    }
    OpenResult open(DirHandle parent, std::string_view name) override
    {
        const std::string path = pathOf(parent, name);
        ask(path);
        return opened(path, m_inner.open(parent, name));
    }
    ReadStatus read(DirHandle dir, DirEntry &entry, std::string &error) override
    {
        return m_inner.read(dir, entry, error);
    }
    bool close(DirHandle dir, std::string &error) override { return m_inner.close(dir, error); }

private:
    std::string pathOf(DirHandle parent, std::string_view name)
    {
        return m_paths[parent.value] + "/" + std::string(name);
    }
    void ask(const std::string &path)
    {
        std::lock_guard lock(m_mutex);
        m_asked = path;
    }
    OpenResult opened(const std::string &path, OpenResult result)
    {
        if (result.status == OpenStatus::Opened)
            m_paths[result.handle.value] = path;
        return result;
    }

    DirectoryListing &m_inner;
    std::map<int, std::string> m_paths;
    mutable std::mutex m_mutex;
    std::string m_asked;
};

} // namespace

// Without workers the walk reads on its own thread, and only what it asks
// for: each folder as it opens it (or asks whether it is ready), nothing
// ahead, and a folder far larger than a chunk one chunk at a time, as it
// reads on; it answers what an independent walk finds.
TEST(ThreadedListing, ReadsOnlyWhatTheWalkAsksForWithoutWorkers)
{
    TempTree tree;
    wideWithDeepChains(tree.path());
    tree.dir("huge");
    for (int i = 0; i < 20000; ++i)
        makeFile(tree / ("huge/" + std::string(40, 'n') + std::to_string(i)), 1);
    const std::vector<std::string> expected = independentWalk(tree.path());
    const int before = threadsAtRest();
    for (const bool ask : {true, false}) {
        SCOPED_TRACE(testing::Message() << "ready() asked " << ask);
        AskingListing *asking = nullptr;
        std::vector<std::string> unasked;
        const std::thread::id walker = std::this_thread::get_id();
        ThreadedDirectoryListing::Options options;
        options.threads = 0;
        options.beforeRead = [&](const std::string &path) {
            EXPECT_EQ(std::this_thread::get_id(), walker);
            if (path != asking->asked())
                unasked.push_back(path);
        };
        ThreadedDirectoryListing listing(options);
        AskingListing walked(listing);
        asking = &walked;
        EXPECT_EQ(entriesOf(walkAnswers(walked, tree.path(), ask)), expected);
        EXPECT_TRUE(unasked.empty())
            << unasked.size() << " folders read unasked, the first " << unasked.front();
        // The huge folder alone takes two mebibytes: one chunk of it at a time.
        EXPECT_GT(listing.figures().mostBytesAhead, 0u);
        EXPECT_LT(listing.figures().mostBytesAhead, 160u * 1024);
        EXPECT_EQ(listing.readers().readers, 0);
        EXPECT_EQ(threadsOfThisProcess(ThreadedDirectoryListing::WorkerName), 0);
    }
    EXPECT_LE(threadsAfterAWhile(before), before);
}
