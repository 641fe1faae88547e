// The Linux listing, without workers and with them, where trees are deep, wide, changing or
// hostile: a few descriptors for any depth, directories given up and taken back where they were, on
// several kinds of filesystem; directories removed while listed, bind mounts, access times and
// folders that cannot be searched.

#include "platform/ThreadedDirectoryListing.h"
#include "tests/ScratchVolume.h"
#include "tests/TempTree.h"
#include "tests/doubles/Listings.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vastrel;
using namespace vastrel::platform;
using namespace vastrel::tests;

namespace {

// Walks `top` depth first in listing order, as the scan does, and returns one
// line per entry ("." and ".." left out): its path below the top, then a "/"
// for a directory or its size; a directory that vanished while it was listed
// adds "path vanished", an entry gone before its size nothing. `onEnter(path)` runs when a
// subdirectory has been opened.
std::vector<std::string> walkAll(DirectoryListing &listing, const std::string &top,
                                 const std::function<void(const std::string &)> &onEnter = {})
{
    struct Open {
        DirHandle dir;
        std::string path;
    };
    std::vector<std::string> seen;
    const OpenResult root = listing.openRoot(top);
    EXPECT_EQ(root.status, OpenStatus::Opened) << root.error;
    if (root.status != OpenStatus::Opened)
        return seen;
    std::vector<Open> stack{{root.handle, ""}};
    DirEntry entry;
    std::string error;
    while (!stack.empty()) {
        const ReadStatus status = listing.read(stack.back().dir, entry, error);
        if (status == ReadStatus::Pending) {
            while (!listing.readable(stack.back().dir, 1'000'000)) {
            }
            continue;
        }
        if (status == ReadStatus::End) {
            EXPECT_TRUE(listing.close(stack.back().dir, error)) << error;
            stack.pop_back();
            continue;
        }
        if (status == ReadStatus::Vanished) {
            seen.push_back(stack.back().path + " vanished");
        } else if (status != ReadStatus::Skipped) { // Skipped: a file removed as it was listed
            EXPECT_EQ(status, ReadStatus::Entry) << error;
        }
        if (status != ReadStatus::Entry) // `entry` is left as it was, its name perhaps gone
            continue;
        const std::string name(entry.name);
        if (name == "." || name == "..")
            continue;
        const std::string path = stack.back().path + (stack.back().path.empty() ? "" : "/") + name;
        seen.push_back(path + (entry.isDirectory ? "/" : " " + std::to_string(entry.size)));
        if (entry.isDirectory) {
            const OpenResult sub = listing.open(stack.back().dir, entry.name);
            EXPECT_EQ(sub.status, OpenStatus::Opened) << sub.error;
            if (sub.status == OpenStatus::Opened) {
                stack.push_back({sub.handle, path});
                if (onEnter)
                    onEnter(path);
            }
        }
    }
    return seen;
}

// A top wider than one buffer (wideTop) with twelve folders spread among its
// files, each three levels deep with files at every level.
void wideAndDeep(const std::string &top)
{
    wideTop(top, [](std::string level, int i) {
        for (const char *name : {"", "/a", "/b"}) {
            level += name;
            ASSERT_EQ(::mkdir(level.c_str(), 0755), 0) << level;
            makeFile(level + "/f", std::uint64_t(i));
            makeFile(level + "/g", 4097);
        }
    });
}

// Every entry below `top` by its path, as walkAll() writes it, sorted.
std::vector<std::string> everything(const std::string &top)
{
    namespace fs = std::filesystem;
    std::vector<std::string> all;
    for (const auto &entry : fs::recursive_directory_iterator(top)) {
        const std::string path = fs::relative(entry.path(), top).string();
        all.push_back(entry.is_directory() ? path + "/"
                                           : path + " " + std::to_string(entry.file_size()));
    }
    std::sort(all.begin(), all.end());
    return all;
}

// A listing without workers (`threads` 0) or with some, holding at most
// `descriptors` (those with workers hold at least 2 + 3 per worker).
std::unique_ptr<ThreadedDirectoryListing> listingOf(int threads, int descriptors,
                                                    bool openat2 = true)
{
    ThreadedDirectoryListing::Options options = singleThreaded(descriptors, openat2);
    options.threads = threads;
    return std::make_unique<ThreadedDirectoryListing>(options);
}

// A wide and deep tree on a volume of the test's kind; skipped where that
// kind cannot be made here.
class ListingAtDepth : public ::testing::TestWithParam<VolumeKind> {
protected:
    void SetUp() override
    {
        m_volume.emplace(GetParam(), m_tree, wideAndDeep);
        if (!m_volume->usable())
            GTEST_SKIP() << m_volume->why();
    }
    // The tree's top folder.
    const std::string &top() const { return m_volume->top(); }

private:
    TempTree m_tree;
    std::optional<ScratchVolume> m_volume;
};

} // namespace

// With only two descriptors, every directory above the two deepest gives its
// descriptor up and takes it back; the walk lists exactly what a listing with
// plenty lists, in the same order, and what the tree holds, on every kind of
// filesystem, with openat2 or without, and with one worker and the fewest
// descriptors it may hold.
TEST_P(ListingAtDepth, ListsTheSameWithTwoDescriptorsAsWithPlenty)
{
    const auto plenty = listingOf(0, PlentyOfDescriptors);
    const std::vector<std::string> expected = walkAll(*plenty, top());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, everything(top()));

    struct Case {
        int threads;
        int descriptors;
        bool openat2;
    };
    for (const Case &c : {Case{0, 2, true}, Case{0, 2, false}, Case{1, 5, true}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " workers, " << c.descriptors
                                        << " descriptors, openat2 " << c.openat2);
        const auto few = listingOf(c.threads, c.descriptors, c.openat2);
        EXPECT_EQ(walkAll(*few, top()), expected);
        EXPECT_LE(few->figures().mostDescriptors, c.descriptors);
    }
}

// Fifty files of the top are removed while the top has given up its
// descriptor, some listed already, some not: it still goes on right after the
// folder it was in, whether the filesystem keeps positions (ext4, tmpfs) or
// counts them anew at each open (overlayfs, where the removals add entries
// that move the folder's position). Nothing is listed twice or left out.
// Without workers, where the walk decides when the top is read again;
// workers read it again the same way (unchanged folders given up and taken
// back are checked with them against the listing without workers).
TEST_P(ListingAtDepth, ResumesAtItsEntryWhenOtherEntriesChange)
{
    const auto plenty = listingOf(0, PlentyOfDescriptors);
    const std::vector<std::string> expected = walkAll(*plenty, top());

    std::set<std::string> removed;
    int deepest = 0;
    const auto few = listingOf(0, 2);
    const std::vector<std::string> seen = walkAll(*few, top(), [&](const std::string &path) {
        if (path.size() < 4 || path.substr(path.size() - 4) != "/a/b" || ++deepest != 3)
            return;
        for (int i = 0; removed.size() < 50; i += 7) {
            if (i % 100 == 50)
                continue;
            ASSERT_EQ(::unlink((top() + "/" + wideName(i)).c_str()), 0);
            removed.insert(wideName(i) + " " + std::to_string(i * 37));
        }
    });
    ASSERT_EQ(removed.size(), 50u);
    for (const std::string &line : expected) {
        const auto times = std::count(seen.begin(), seen.end(), line);
        if (removed.count(line))
            EXPECT_LE(times, 1) << line;
        else
            EXPECT_EQ(times, 1) << line;
    }
    EXPECT_LE(seen.size(), expected.size());
}

// The folder being walked is renamed meanwhile, so its entry is gone from the
// top: the top goes on after where it was, and lists none of its files twice
// and none not at all (the folder may come again under its new name).
TEST_P(ListingAtDepth, GoesOnAfterItsEntryWhenThatEntryWasRenamed)
{
    if (GetParam() == VolumeKind::Overlay)
        GTEST_SKIP() << "an overlayfs does not rename merged folders";
    int deepest = 0;
    const auto few = listingOf(0, 2);
    const std::vector<std::string> seen = walkAll(*few, top(), [&](const std::string &path) {
        if (path.size() >= 4 && path.substr(path.size() - 4) == "/a/b" && ++deepest == 3) {
            const std::string folder = top() + "/" + path.substr(0, path.size() - 4);
            ASSERT_EQ(::rename(folder.c_str(), (folder + "-renamed").c_str()), 0);
        }
    });
    for (int i = 0; i < 1200; ++i) {
        if (i % 100 == 50)
            continue;
        const std::string line = wideName(i) + " " + std::to_string(i * 37);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), line), 1) << line;
    }
}

VASTREL_ON_EVERY_VOLUME(ListingAtDepth);

namespace {

// Makes `count` files named "f0", "f1", ... of `size` bytes in `folder`.
void files(const std::string &folder, int count, std::uint64_t size = 10)
{
    for (int i = 0; i < count; ++i)
        makeFile(folder + "/f" + std::to_string(i), size);
}

// The entries of the open directory `dir`, "." and ".." included.
std::vector<std::string> namesIn(DirectoryListing &listing, DirHandle dir)
{
    std::vector<std::string> names;
    DirEntry entry;
    std::string error;
    for (ReadStatus status; (status = listing.read(dir, entry, error)) != ReadStatus::End;) {
        if (status == ReadStatus::Pending)
            listing.readable(dir, 1'000'000);
        else if (status == ReadStatus::Entry)
            names.emplace_back(entry.name);
        else
            ADD_FAILURE() << error;
    }
    return names;
}

// How often `line` was listed.
long timesListed(const std::vector<std::string> &seen, const std::string &line)
{
    return long(std::count(seen.begin(), seen.end(), line));
}

} // namespace

// A directory removed while its listing is read (getdents64 then reports
// ENOENT) is Vanished, once, and then ends; its entries already read stand.
// Without workers, so that nothing of it is read ahead.
TEST(DirectoryListingChanges, ReportsAFolderRemovedWhileItIsListedAsVanished)
{
    TempTree tree;
    tree.dir("big");
    for (int i = 0; i < 600; ++i) // more than one buffer of records
        makeFile(tree / ("big/" + wideName(i)), 1);

    ThreadedDirectoryListing listing(singleThreaded());
    const OpenResult top = listing.openRoot(tree.path());
    const OpenResult big = listing.open(top.handle, "big");
    ASSERT_EQ(big.status, OpenStatus::Opened);
    DirEntry entry;
    std::string error;
    ASSERT_EQ(listing.read(big.handle, entry, error), ReadStatus::Entry);
    for (int i = 0; i < 600; ++i)
        tree.remove("big/" + wideName(i));
    tree.remove("big");
    int entries = 1;
    ReadStatus status;
    while ((status = listing.read(big.handle, entry, error)) == ReadStatus::Entry ||
           status == ReadStatus::Pending) {
        if (status == ReadStatus::Pending)
            ASSERT_TRUE(listing.readable(big.handle, 0));
        else
            ++entries;
    }
    EXPECT_EQ(status, ReadStatus::Vanished) << error;
    EXPECT_LT(entries, 600); // the first chunk's, read before the folder went
    EXPECT_EQ(listing.read(big.handle, entry, error), ReadStatus::End);
    EXPECT_TRUE(listing.close(big.handle, error)) << error;
    EXPECT_TRUE(listing.close(top.handle, error)) << error;
}

// A folder moved away while a walk is below it: ".." of the folder just
// finished is no longer its parent, so the parent is opened again from above,
// by name, and goes on where it was. A folder put in the old one's place
// meanwhile is another directory: none of it is listed, and the old one,
// when it had more to read than its first chunk, is Vanished there (x is
// wide, so that it mostly has; where its names come in the order of the
// filesystem decides).
TEST(DirectoryListingChanges, TakesParentsBackFromAboveAndRefusesOnesSwappedIn)
{
    for (const int variant : {0, 1, 2, 3}) {
        const bool swap = variant & 1;
        const bool openat2 = variant & 2;
        SCOPED_TRACE(std::string(swap ? "swapped" : "moved") + (openat2 ? "" : ", openat"));
        TempTree tree;
        tree.dir("x");
        files(tree / "x", 6000);
        tree.dir("x/sub");
        tree.dir("x/sub/a");
        tree.dir("x/sub/a/b");
        files(tree / "x/sub/a/b", 2);
        tree.dir("elsewhere");
        files(tree.path(), 20);

        const auto few = listingOf(0, 2, openat2);
        const std::vector<std::string> seen =
            walkAll(*few, tree.path(), [&](const std::string &path) {
                if (path != "x/sub/a/b")
                    return;
                ASSERT_EQ(::rename((tree / "x/sub").c_str(), (tree / "elsewhere/sub").c_str()), 0);
                if (swap) {
                    ASSERT_EQ(::rename((tree / "x").c_str(), (tree / "x-old").c_str()), 0);
                    tree.dir("x");
                    for (int i = 0; i < 3000; ++i) // some sort before any old position
                        makeFile(tree / ("x/new" + std::to_string(i)), 1);
                }
            });
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(timesListed(seen, "f" + std::to_string(i) + " 10"), 1) << i;
        EXPECT_LE(timesListed(seen, "x vanished"), swap ? 1 : 0);
        EXPECT_EQ(
            std::count_if(seen.begin(), seen.end(),
                          [](const std::string &line) { return line.rfind("x/new", 0) == 0; }),
            0)
            << "an entry of the folder swapped in was listed";
        const auto vanished = std::find(seen.begin(), seen.end(), "x vanished");
        // Every file of x once when it was moved: those before sub and, after
        // it, the rest. Once it was swapped, at most once, and none after it
        // was found gone.
        for (int i = 0; i < 6000; ++i) {
            const std::string line = "x/f" + std::to_string(i) + " 10";
            if (swap)
                EXPECT_LE(timesListed(seen, line), 1) << i;
            else
                EXPECT_EQ(timesListed(seen, line), 1) << i;
            EXPECT_EQ(std::find(vanished, seen.end(), line), seen.end()) << i;
        }
    }
}

// A bind mount of the same filesystem inside the walk is a mount point like
// any other: OtherDevice, never entered, also when it binds the walk's own
// top into itself, recursively.
TEST(DirectoryListingChanges, RefusesBindMountsOfTheSameFilesystem)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    tree.dir("data");
    files(tree / "data", 3);
    tree.dir("bound");
    tree.dir("loop");
    if (::mount((tree / "data").c_str(), (tree / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here";
    ASSERT_EQ(
        ::mount(tree.path().c_str(), (tree / "loop").c_str(), nullptr, MS_BIND | MS_REC, nullptr),
        0);
    for (const int variant : {0, 1, 2, 3}) {
        const bool openat2 = variant & 1;
        const int threads = variant & 2 ? 2 : 0;
        const auto listing = listingOf(threads, PlentyOfDescriptors, openat2);
        const OpenResult top = listing->openRoot(tree.path());
        for (const char *name : {"bound", "loop"}) {
            const OpenResult opened = listing->open(top.handle, name);
            EXPECT_EQ(opened.status, OpenStatus::OtherDevice)
                << name << (openat2 ? "" : " without openat2") << ", " << threads
                << " workers: " << opened.error;
        }
        EXPECT_EQ(listing->open(top.handle, "data").status, OpenStatus::Opened);
    }
    ::umount2((tree / "loop").c_str(), MNT_DETACH);
    ::umount2((tree / "bound").c_str(), MNT_DETACH);
}

// Listing a folder leaves its access time as it was where the kernel allows
// O_NOATIME (root, or the owner). Another user's folder is listed all the
// same, the ordinary way (which the kernel then does record).
TEST(DirectoryListingChanges, LeavesAccessTimesAloneWhereAllowed)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to list a folder as another user";
    TempTree tree;
    tree.dir("old");
    files(tree / "old", 3);
    const auto makeOld = [&] {
        const timespec times[2] = {{1000000000, 0}, {UTIME_OMIT, UTIME_OMIT}};
        ::utimensat(AT_FDCWD, (tree / "old").c_str(), times, 0);
    };
    const auto accessed = [&] {
        struct stat info {};
        ::stat((tree / "old").c_str(), &info);
        return info.st_atim.tv_sec;
    };
    for (const int threads : {0, 2}) {
        if (threads > 0 && !ChildMayStartThreads)
            continue;
        SCOPED_TRACE(testing::Message() << threads << " workers");
        const auto listOld = [&] {
            const auto listing = listingOf(threads, PlentyOfDescriptors);
            const OpenResult top = listing->openRoot(tree.path());
            const OpenResult old = listing->open(top.handle, "old");
            if (old.status != OpenStatus::Opened)
                return 1;
            return namesIn(*listing, old.handle).size() == 5 ? 0 : 2;
        };

        makeOld();
        ASSERT_EQ(listOld(), 0);
        EXPECT_EQ(accessed(), 1000000000);

        makeOld();
        const int status = asNobody(tree, listOld);
        if (status == 77)
            GTEST_SKIP() << "cannot list the temporary folder as another user";
        EXPECT_EQ(status, 0);
        EXPECT_NE(accessed(), 1000000000)
            << "the kernel records access here, so the first check holds";
    }
}

// A folder that may be listed but not searched (mode 0444, as chmod -R 644
// leaves it): Unsearchable, at the top and below it, for a user without root's
// right to search anything.
TEST(DirectoryListingChanges, ReportsFoldersThatCannotBeSearched)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to switch to another user";
    TempTree tree;
    tree.dir("listable");
    files(tree / "listable", 3);
    ::chmod((tree / "listable").c_str(), 0444);
    for (const int threads : {0, 2}) {
        if (threads > 0 && !ChildMayStartThreads)
            continue;
        const int status = asNobody(tree, [&] {
            const auto listing = listingOf(threads, PlentyOfDescriptors);
            const OpenResult top = listing->openRoot(tree.path());
            if (top.status != OpenStatus::Opened)
                return 77;
            const OpenResult below = listing->open(top.handle, "listable");
            if (below.status != OpenStatus::Unsearchable || below.handle.valid())
                return 1;
            return listing->openRoot(tree / "listable").status == OpenStatus::Unsearchable ? 0 : 2;
        });
        if (status == 77)
            GTEST_SKIP() << "cannot list the temporary folder as another user";
        EXPECT_EQ(status, 0) << threads << " workers";
    }
}

// A process with few descriptors left: the listing without workers holds
// fewer than its limit, giving up more of them, and still walks a chain
// deeper than that.
TEST(DirectoryListingChanges, HoldsFewerDescriptorsWhenTheProcessHasFewLeft)
{
    TempTree tree;
    ::close(tree.chain("", "d", 30));
    std::vector<std::string> expected;
    for (std::string path = "d"; expected.size() < 30; path += "/d")
        expected.push_back(path + "/");

    // A limit that leaves four descriptor numbers free.
    std::set<int> open;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        open.insert(std::stoi(entry.path().filename().string()));
    int limit = 0;
    for (int free = 0; free < 4; ++limit)
        free += open.count(limit) ? 0 : 1;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit few = saved;
    few.rlim_cur = rlim_t(limit);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    std::vector<int> probes; // how many are free now, exactly
    for (int fd; (fd = ::dup(0)) >= 0;)
        probes.push_back(fd);
    for (const int fd : probes)
        ::close(fd);
    ThreadedDirectoryListing listing(singleThreaded());
    const std::vector<std::string> seen = walkAll(listing, tree.path());
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(seen, expected);
    EXPECT_LE(listing.figures().mostDescriptors, int(probes.size()));
    EXPECT_LE(probes.size(), 5u);
}
