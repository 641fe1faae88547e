// The Linux listing where trees are deep, wide, changing or hostile: a few
// descriptors for any depth, directories given up and taken back where they
// were, on several kinds of filesystem; directories removed while listed,
// bind mounts, access times and folders that cannot be searched.

#include "platform/LinuxDirectoryListing.h"
#include "tests/ScratchVolume.h"
#include "tests/TempTree.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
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
// adds "path vanished". `onEnter(path)` runs when a subdirectory has been
// opened.
std::vector<std::string> walkAll(LinuxDirectoryListing &listing, const std::string &top,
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
        if (status == ReadStatus::End) {
            EXPECT_TRUE(listing.close(stack.back().dir, error)) << error;
            stack.pop_back();
            continue;
        }
        if (status == ReadStatus::Vanished)
            seen.push_back(stack.back().path + " vanished");
        else
            EXPECT_EQ(status, ReadStatus::Entry) << error;
        const std::string name(entry.name);
        if (status != ReadStatus::Entry || name == "." || name == "..")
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

class ListingAtDepth : public ::testing::TestWithParam<VolumeKind> {};

} // namespace

// With only two descriptors, every directory above the two deepest gives its
// descriptor up and takes it back; the walk lists exactly what a listing with
// plenty lists, in the same order, on every kind of filesystem, with openat2
// or without.
TEST_P(ListingAtDepth, ListsTheSameWithTwoDescriptorsAsWithPlenty)
{
    TempTree tree;
    ScratchVolume volume(GetParam(), tree, wideAndDeep);
    if (!volume.usable())
        GTEST_SKIP() << volume.why();

    LinuxDirectoryListing plenty;
    const std::vector<std::string> expected = walkAll(plenty, volume.top());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, everything(volume.top()));

    LinuxDirectoryListing few(2);
    EXPECT_EQ(walkAll(few, volume.top()), expected);
    EXPECT_EQ(few.mostDescriptorsHeld(), 2);
    EXPECT_EQ(plenty.mostDescriptorsHeld(), 4);
    LinuxDirectoryListing fewWithOpenat(2, false);
    EXPECT_EQ(walkAll(fewWithOpenat, volume.top()), expected);
}

// Fifty files of the top are removed while the top has given up its
// descriptor, some listed already, some not: it still goes on right after the
// folder it was in, whether the filesystem keeps positions (ext4, tmpfs) or
// counts them anew at each open (overlayfs, where the removals add entries
// that move the folder's position). Nothing is listed twice or left out.
TEST_P(ListingAtDepth, ResumesAtItsEntryWhenOtherEntriesChange)
{
    TempTree tree;
    ScratchVolume volume(GetParam(), tree, wideAndDeep);
    if (!volume.usable())
        GTEST_SKIP() << volume.why();
    LinuxDirectoryListing plenty;
    const std::vector<std::string> expected = walkAll(plenty, volume.top());

    std::set<std::string> removed;
    int deepest = 0;
    LinuxDirectoryListing few(2);
    const std::vector<std::string> seen = walkAll(few, volume.top(), [&](const std::string &path) {
        if (path.size() < 4 || path.substr(path.size() - 4) != "/a/b" || ++deepest != 3)
            return;
        for (int i = 0; removed.size() < 50; i += 7) {
            if (i % 100 == 50)
                continue;
            ASSERT_EQ(::unlink((volume.top() + "/" + wideName(i)).c_str()), 0);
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
    TempTree tree;
    ScratchVolume volume(GetParam(), tree, wideAndDeep);
    if (!volume.usable())
        GTEST_SKIP() << volume.why();

    int deepest = 0;
    LinuxDirectoryListing few(2);
    const std::vector<std::string> seen = walkAll(few, volume.top(), [&](const std::string &path) {
        if (path.size() >= 4 && path.substr(path.size() - 4) == "/a/b" && ++deepest == 3) {
            const std::string folder = volume.top() + "/" + path.substr(0, path.size() - 4);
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

// How often `line` was listed.
long timesListed(const std::vector<std::string> &seen, const std::string &line)
{
    return long(std::count(seen.begin(), seen.end(), line));
}

} // namespace

// A directory removed while its listing is read (getdents64 then reports
// ENOENT) is Vanished, once, and then ends; its entries already read stand.
TEST(LinuxDirectoryListingChanges, ReportsAFolderRemovedWhileItIsListedAsVanished)
{
    TempTree tree;
    tree.dir("big");
    for (int i = 0; i < 600; ++i) // more than one buffer of records
        makeFile(tree / ("big/" + wideName(i)), 1);

    LinuxDirectoryListing listing;
    const OpenResult top = listing.openRoot(tree.path());
    const OpenResult big = listing.open(top.handle, "big");
    ASSERT_EQ(big.status, OpenStatus::Opened);
    DirEntry entry;
    std::string error;
    ASSERT_EQ(listing.read(big.handle, entry, error), ReadStatus::Entry);
    for (int i = 0; i < 600; ++i)
        tree.remove("big/" + wideName(i));
    tree.remove("big");
    int skipped = 0;
    ReadStatus status;
    while ((status = listing.read(big.handle, entry, error)) == ReadStatus::Skipped ||
           status == ReadStatus::Entry)
        skipped += status == ReadStatus::Skipped;
    EXPECT_EQ(status, ReadStatus::Vanished) << error;
    EXPECT_GT(skipped, 100); // the first buffer's files, gone before their sizes were read
    EXPECT_EQ(listing.read(big.handle, entry, error), ReadStatus::End);
    EXPECT_TRUE(listing.close(big.handle, error)) << error;
    EXPECT_TRUE(listing.close(top.handle, error)) << error;
}

// A folder moved away while a walk is below it: "..'" of the folder just
// finished is no longer its parent, so the parent is opened again from above,
// by name, and goes on where it was. A folder put in the old one's place
// meanwhile is another directory: it is Vanished, and none of it is listed.
TEST(LinuxDirectoryListingChanges, TakesParentsBackFromAboveAndRefusesOnesSwappedIn)
{
    for (const int variant : {0, 1, 2, 3}) {
        const bool swap = variant & 1;
        const bool openat2 = variant & 2;
        SCOPED_TRACE(std::string(swap ? "swapped" : "moved") + (openat2 ? "" : ", openat"));
        TempTree tree;
        tree.dir("x");
        files(tree / "x", 40);
        tree.dir("x/sub");
        tree.dir("x/sub/a");
        tree.dir("x/sub/a/b");
        files(tree / "x/sub/a/b", 2);
        tree.dir("elsewhere");
        files(tree.path(), 20);

        LinuxDirectoryListing few(2, openat2);
        const std::vector<std::string> seen =
            walkAll(few, tree.path(), [&](const std::string &path) {
                if (path != "x/sub/a/b")
                    return;
                ASSERT_EQ(::rename((tree / "x/sub").c_str(), (tree / "elsewhere/sub").c_str()), 0);
                if (swap) {
                    ASSERT_EQ(::rename((tree / "x").c_str(), (tree / "x-old").c_str()), 0);
                    tree.dir("x");
                    makeFile(tree / "x/new", 1);
                }
            });
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(timesListed(seen, "f" + std::to_string(i) + " 10"), 1) << i;
        EXPECT_EQ(timesListed(seen, "x vanished"), swap ? 1 : 0);
        EXPECT_EQ(timesListed(seen, "x/new 1"), 0);
        if (!swap) {
            // Every file of x once: those before sub and, after it, the rest.
            for (int i = 0; i < 40; ++i)
                EXPECT_EQ(timesListed(seen, "x/f" + std::to_string(i) + " 10"), 1) << i;
        }
    }
}

// A bind mount of the same filesystem inside the walk is a mount point like
// any other: OtherDevice, never entered, also when it binds the walk's own
// top into itself, recursively.
TEST(LinuxDirectoryListingChanges, RefusesBindMountsOfTheSameFilesystem)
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
    for (const bool openat2 : {true, false}) {
        LinuxDirectoryListing listing(LinuxDirectoryListing::DefaultDescriptors, openat2);
        const OpenResult top = listing.openRoot(tree.path());
        for (const char *name : {"bound", "loop"}) {
            const OpenResult opened = listing.open(top.handle, name);
            EXPECT_EQ(opened.status, OpenStatus::OtherDevice)
                << name << (openat2 ? "" : " without openat2") << ": " << opened.error;
        }
        EXPECT_EQ(listing.open(top.handle, "data").status, OpenStatus::Opened);
    }
    ::umount2((tree / "loop").c_str(), MNT_DETACH);
    ::umount2((tree / "bound").c_str(), MNT_DETACH);
}

// Listing a folder leaves its access time as it was where the kernel allows
// O_NOATIME (root, or the owner). Another user's folder is listed all the
// same, the ordinary way (which the kernel then does record).
TEST(LinuxDirectoryListingChanges, LeavesAccessTimesAloneWhereAllowed)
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
    const auto listOld = [&] {
        LinuxDirectoryListing listing;
        const OpenResult top = listing.openRoot(tree.path());
        const OpenResult old = listing.open(top.handle, "old");
        if (old.status != OpenStatus::Opened)
            return 1;
        int entries = 0;
        DirEntry entry;
        std::string error;
        while (listing.read(old.handle, entry, error) == ReadStatus::Entry)
            ++entries;
        return entries == 5 ? 0 : 2;
    };

    makeOld();
    ASSERT_EQ(listOld(), 0);
    EXPECT_EQ(accessed(), 1000000000);

    makeOld();
    const int status = asNobody(tree, listOld);
    if (status == 77)
        GTEST_SKIP() << "cannot list the temporary folder as another user";
    EXPECT_EQ(status, 0);
    EXPECT_NE(accessed(), 1000000000) << "the kernel records access here, so the first check holds";
}

// A folder that may be listed but not searched (mode 0444, as chmod -R 644
// leaves it): Unsearchable, at the top and below it, for a user without root's
// right to search anything.
TEST(LinuxDirectoryListingChanges, ReportsFoldersThatCannotBeSearched)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to switch to another user";
    TempTree tree;
    tree.dir("listable");
    files(tree / "listable", 3);
    ::chmod((tree / "listable").c_str(), 0444);
    const int status = asNobody(tree, [&] {
        LinuxDirectoryListing listing;
        const OpenResult top = listing.openRoot(tree.path());
        if (top.status != OpenStatus::Opened)
            return 77;
        const OpenResult below = listing.open(top.handle, "listable");
        if (below.status != OpenStatus::Unsearchable || below.handle.valid())
            return 1;
        return listing.openRoot(tree / "listable").status == OpenStatus::Unsearchable ? 0 : 2;
    });
    if (status == 77)
        GTEST_SKIP() << "cannot list the temporary folder as another user";
    EXPECT_EQ(status, 0);
}

// A process with few descriptors left: the listing holds fewer than its
// limit, giving up more of them, and still walks a chain deeper than that.
TEST(LinuxDirectoryListingChanges, HoldsFewerDescriptorsWhenTheProcessHasFewLeft)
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
    LinuxDirectoryListing listing;
    const std::vector<std::string> seen = walkAll(listing, tree.path());
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(seen, expected);
    EXPECT_LE(listing.mostDescriptorsHeld(), int(probes.size()));
    EXPECT_LE(probes.size(), 5u);
}
