// The Linux listing on real temporary trees, without workers and with them.

#include "platform/ThreadedDirectoryListing.h"
#include "tests/TempTree.h"
#include "tests/doubles/Listings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vastrel;
using namespace vastrel::platform;
using namespace vastrel::tests;

namespace {

// Every entry of an open directory, by name, as the listing reports it.
std::map<std::string, DirEntry> listAll(DirectoryListing &listing, DirHandle dir)
{
    std::map<std::string, DirEntry> entries;
    DirEntry entry;
    std::string error;
    ReadStatus status;
    while ((status = listing.read(dir, entry, error)) != ReadStatus::End) {
        if (status == ReadStatus::Pending) {
            while (!listing.readable(dir, 1'000'000)) {
            }
            continue;
        }
        EXPECT_EQ(status, ReadStatus::Entry) << error;
        if (status == ReadStatus::Entry) {
            EXPECT_TRUE(entries.emplace(std::string(entry.name), entry).second) << entry.name;
        }
    }
    return entries;
}

DirHandle openRootOk(DirectoryListing &listing, const std::string &path)
{
    const OpenResult opened = listing.openRoot(path);
    EXPECT_EQ(opened.status, OpenStatus::Opened) << opened.error;
    return opened.handle;
}

void closeOk(DirectoryListing &listing, DirHandle dir)
{
    std::string error;
    EXPECT_TRUE(listing.close(dir, error)) << error;
}

class DirectoryListingRules : public testing::TestWithParam<ListingKind> {};

} // namespace

// Each entry once, "." and ".." included; directories with size 0, files with
// their own size, a symbolic link with its own (the target's length), and the
// link count and identity of hard-linked data.
TEST_P(DirectoryListingRules, ReportsEachEntryWithTypeAndSize)
{
    TempTree tree;
    tree.dir("sub");
    tree.file("sparse", (std::uint64_t{3} << 32) + 5);
    tree.file("empty", 0);
    tree.symlink("sparse", "link");
    tree.symlink("sub", "dirlink");
    tree.hardlink("sparse", "again");

    const auto listing = makeListing(GetParam());
    const DirHandle root = openRootOk(*listing, tree.path());
    const auto entries = listAll(*listing, root);
    closeOk(*listing, root);

    ASSERT_EQ(entries.size(), 8u);
    struct Expected {
        const char *name;
        bool dir;
        std::uint64_t size;
    } expected[] = {{".", true, 0},        {"..", true, 0},
                    {"sub", true, 0},      {"sparse", false, (std::uint64_t{3} << 32) + 5},
                    {"empty", false, 0},   {"link", false, 6},
                    {"dirlink", false, 3}, {"again", false, (std::uint64_t{3} << 32) + 5}};
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(entries.count(e.name));
        EXPECT_EQ(entries.at(e.name).isDirectory, e.dir);
        EXPECT_EQ(entries.at(e.name).size, e.size);
    }
    struct stat info {};
    ASSERT_EQ(::lstat((tree / "sparse").c_str(), &info), 0);
    for (const char *name : {"sparse", "again"}) {
        EXPECT_EQ(entries.at(name).links, 2u);
        EXPECT_EQ(entries.at(name).inode, info.st_ino);
        EXPECT_EQ(entries.at(name).device, info.st_dev);
    }
    EXPECT_EQ(entries.at("empty").links, 1u);
}

// open() enters real subdirectories only: a link to one or a file is told
// as what it is (NotDirectory, examined as read() examines it), a missing
// name is Vanished, a name that would leave the directory is refused.
TEST_P(DirectoryListingRules, OpensOnlyRealSubdirectories)
{
    TempTree tree;
    tree.dir("sub");
    tree.file("sub/inner", 9);
    tree.file("plain", 1);
    tree.symlink("sub", "dirlink");

    const auto listing = makeListing(GetParam());
    const DirHandle root = openRootOk(*listing, tree.path());
    const OpenResult sub = listing->open(root, "sub");
    ASSERT_EQ(sub.status, OpenStatus::Opened) << sub.error;
    EXPECT_EQ(listAll(*listing, sub.handle).count("inner"), 1u);
    closeOk(*listing, sub.handle);

    struct Case {
        std::string name;
        OpenStatus status;
    } cases[] = {{"missing", OpenStatus::Vanished},
                 {"sub/..", OpenStatus::Failed},
                 {std::string(256, 'x'), OpenStatus::Failed}};
    for (const Case &c : cases) {
        const OpenResult opened = listing->open(root, c.name);
        EXPECT_EQ(opened.status, c.status) << c.name;
        EXPECT_FALSE(opened.error.empty());
    }
    struct stat link {};
    ASSERT_EQ(::lstat((tree / "dirlink").c_str(), &link), 0);
    for (const auto &[name, size] :
         {std::pair<std::string, std::uint64_t>{"dirlink", std::uint64_t(link.st_size)},
          {"plain", 1}}) {
        const OpenResult opened = listing->open(root, name);
        ASSERT_EQ(opened.status, OpenStatus::NotDirectory) << name << " " << opened.error;
        EXPECT_FALSE(opened.handle.valid());
        EXPECT_FALSE(opened.entry.isDirectory) << name;
        EXPECT_EQ(opened.entry.size, size) << name;
        EXPECT_NE(opened.entry.inode, 0u) << name;
    }
    closeOk(*listing, root);

    // A closed handle is refused.
    std::string error;
    DirEntry entry;
    EXPECT_EQ(listing->read(root, entry, error), ReadStatus::Failed);
    EXPECT_FALSE(listing->close(root, error));
    EXPECT_EQ(error, "Bad file descriptor");
    EXPECT_EQ(listing->openRoot(tree / "missing").status, OpenStatus::Vanished);
}

// Depth and path length have no limit: a chain of directories far longer than
// PATH_MAX is entered level by level.
TEST_P(DirectoryListingRules, HasNoPathLengthLimit)
{
    TempTree tree;
    const std::string name(200, 'd');
    const int levels = 40; // about 8,000 bytes of path
    const int bottom = tree.chain("", name, levels);
    ::close(::openat(bottom, "bottom", O_CREAT | O_WRONLY, 0644));
    ::close(bottom);

    const auto listing = makeListing(GetParam());
    std::vector<DirHandle> chain{openRootOk(*listing, tree.path())};
    for (int i = 0; i < levels; ++i) {
        const OpenResult opened = listing->open(chain.back(), name);
        ASSERT_EQ(opened.status, OpenStatus::Opened) << "level " << i << ": " << opened.error;
        chain.push_back(opened.handle);
    }
    EXPECT_EQ(listAll(*listing, chain.back()).count("bottom"), 1u);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        closeOk(*listing, *it);
}

// A filesystem mounted inside the walk's volume is reported, not entered.
TEST_P(DirectoryListingRules, RefusesAnotherDevice)
{
    if (!tests::runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    tree.dir("mnt");
    if (::mount("vastrel-test", (tree / "mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const auto listing = makeListing(GetParam());
    const DirHandle root = openRootOk(*listing, tree.path());
    const OpenResult opened = listing->open(root, "mnt");
    EXPECT_EQ(opened.status, OpenStatus::OtherDevice);
    EXPECT_FALSE(opened.handle.valid());
    closeOk(*listing, root);
    ::umount2((tree / "mnt").c_str(), MNT_DETACH);
}

// A directory the user may not list is Denied. Root may list anything, so the
// check runs in a child process that has given up root.
TEST_P(DirectoryListingRules, ReportsAPermissionDenial)
{
    if (!tests::runningAsRoot())
        GTEST_SKIP() << "needs root to switch to another user";
    if (GetParam() == ListingKind::Threaded && !ChildMayStartThreads)
        GTEST_SKIP() << "no reader may start in a forked child under ThreadSanitizer";
    TempTree tree;
    tree.dir("locked", 0700);
    const int status = tests::asNobody(tree, [&] {
        const auto listing = makeListing(GetParam());
        const OpenResult root = listing->openRoot(tree.path());
        if (root.status != OpenStatus::Opened)
            return 77;
        const OpenResult locked = listing->open(root.handle, "locked");
        if (locked.status != OpenStatus::Denied ||
            locked.error != "Permission denied: " + tree.path() + "/locked")
            return 12;
        return listing->openRoot(tree / "locked").status == OpenStatus::Denied ? 0 : 13;
    });
    if (status == 77)
        GTEST_SKIP() << "the temporary folder is not open to other users";
    EXPECT_EQ(status, 0);
}

VASTREL_ON_BOTH_LISTINGS(DirectoryListingRules);
