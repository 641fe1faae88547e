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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vastrel;
using namespace vastrel::platform;
using namespace vastrel::tests;

namespace {

void makeFile(const std::string &path, std::uint64_t size)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
}

// Walks `top` depth first in listing order, as the scan does, and returns one
// line per entry ("." and ".." left out): its path below the top, then a "/"
// for a directory or its size. `onEnter(path)` runs when a subdirectory has
// been opened.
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

std::string wideName(int i)
{
    std::string name = std::to_string(i) + "-";
    name.resize(100, 'n');
    return name;
}

// A top wider than one buffer (1,200 names of 100 bytes) with twelve folders
// spread among its files, each three levels deep with files at every level.
void wideAndDeep(const std::string &top)
{
    for (int i = 0; i < 1200; ++i) {
        const std::string path = top + "/" + wideName(i);
        if (i % 100 != 50) {
            makeFile(path, std::uint64_t(i) * 37);
            continue;
        }
        std::string level = path;
        for (const char *name : {"", "/a", "/b"}) {
            level += name;
            ASSERT_EQ(::mkdir(level.c_str(), 0755), 0) << level;
            makeFile(level + "/f", std::uint64_t(i));
            makeFile(level + "/g", 4097);
        }
    }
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
// plenty lists, in the same order, on every kind of filesystem.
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

INSTANTIATE_TEST_SUITE_P(Filesystems, ListingAtDepth,
                         ::testing::Values(VolumeKind::TemporaryFolder, VolumeKind::Tmpfs,
                                           VolumeKind::Ext4Image, VolumeKind::Overlay),
                         [](const auto &info) { return std::string(nameOf(info.param)); });
