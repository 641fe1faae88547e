// The walk over entries no ordinary folder holds, through each real Linux
// listing: a folder that is its own descendant (served by a FUSE filesystem
// of the test's own), a file whose entry says "folder" (the same FUSE
// filesystem, and an ext4 disk whose folder block says so), and a file with
// another file mounted onto it. Figures are checked against an independent
// walk with lstat.

#include "analysis/DirectoryScan.h"
#include "tests/LyingExt4Image.h"
#include "tests/Mounts.h"
#include "tests/StallingFuse.h"
#include "tests/TempTree.h"
#include "tests/doubles/Listings.h"
#include "tests/doubles/ScanDoubles.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <utility>

using namespace vastrel;
using namespace vastrel::tests;
using Kind = RecordingSink::Kind;

namespace {

// What a walk of a tree adds up to, as du counts it: every entry, the bytes
// of files, and the folders not entered because one of the folders above
// has the same device and inode.
struct Figures {
    std::int64_t entries = 0;
    std::uint64_t bytes = 0;
    std::int64_t loops = 0;
    bool operator==(const Figures &) const = default;
};

void PrintTo(const Figures &figures, std::ostream *out)
{
    *out << figures.entries << " entries, " << figures.bytes << " bytes, " << figures.loops
         << " unreadable";
}

void lstatWalk(const std::string &path, std::set<std::pair<dev_t, ino_t>> &above, Figures &out)
{
    DIR *dir = ::opendir(path.c_str());
    ASSERT_NE(dir, nullptr) << path;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        if (::lstat((path + "/" + name).c_str(), &info) != 0) {
            ASSERT_EQ(errno, ENOENT) << path << "/" << name;
            continue; // gone since it was listed: nothing to count
        }
        ++out.entries;
        if (!S_ISDIR(info.st_mode)) {
            out.bytes += std::uint64_t(info.st_size);
            continue;
        }
        const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
        if (!above.insert(id).second) {
            ++out.loops;
            continue;
        }
        lstatWalk(path + "/" + name, above, out);
        above.erase(id);
    }
    ::closedir(dir);
}

Figures lstatFigures(const std::string &top)
{
    struct stat info {};
    EXPECT_EQ(::lstat(top.c_str(), &info), 0);
    std::set<std::pair<dev_t, ino_t>> above{{info.st_dev, info.st_ino}};
    Figures figures;
    lstatWalk(top, above, figures);
    return figures;
}

// Whether the listing of `folder` says its entry `name` is a folder.
bool listedAsFolder(const std::string &folder, const std::string &name)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool folderType = false;
    while (const dirent *entry = ::readdir(dir))
        folderType = folderType || (entry->d_name == name && entry->d_type == DT_DIR);
    ::closedir(dir);
    return folderType;
}

struct OddWalk : ScanWalk<ListingOfKind> {
    explicit OddWalk(ListingKind kind) : ScanWalk(kind) {}
    Figures figures() const
    {
        return {state.fileCount(), std::uint64_t(state.totalBytes()), state.unreadableDirs()};
    }
    std::set<std::string> nodes() const
    {
        const std::vector<std::string> paths = nodePaths();
        return {paths.begin(), paths.end()};
    }
};

class DirectoryScanOddEntries : public testing::TestWithParam<ListingKind> {};

} // namespace

// A folder whose child is itself, one whose grandchild is itself, and one
// that is itself ten levels down, past where the readers look (same device
// and inode, the same entries, however deep the kernel lets a walk go): each
// such child is counted once, as an entry, and as a folder that could not be
// read because it contains itself; nothing below it is counted again, and no
// box appears.
TEST_P(DirectoryScanOddEntries, CountsAFolderThatContainsItselfOnceAndDoesNotEnterIt)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    tree.dir("mnt");
    std::vector<std::string> spec{"a/",      "a/f:100",     "a/self=a", "b/",
                                  "b/deep/", "b/deep/up=b", "b/g:7",    "c:3"};
    std::string chain = "d";
    spec.push_back(chain + "/");
    for (int level = 0; level < 9; ++level)
        spec.push_back((chain += "/l") + "/");
    spec.push_back(chain + "/up=d");
    StallingFuse fuse(tree / "mnt", spec, StallingFuse::Stall::Nothing, "");
    if (!fuse.mounted())
        GTEST_SKIP() << fuse.why();

    OddWalk walk(GetParam());
    // A walk that went round would never end: it is stopped well past the
    // entries there are.
    walk.pump.action = [&](long) {
        if (walk.state.fileCount() > 100)
            walk.state.setStopRequested(true);
    };
    walk.run(tree / "mnt");
    EXPECT_TRUE(walk.sink.faults().empty()) << walk.sink.faults().front().text;
    EXPECT_EQ(walk.figures(), (Figures{19, 110, 3}));
    EXPECT_EQ(walk.figures(), lstatFigures(tree / "mnt"));
    std::set<std::string> nodes{"a", "a/f", "a/self", "b", "b/deep", "b/deep/up", "b/g", "c"};
    for (std::string level = "d"; level.size() <= chain.size(); level += "/l")
        nodes.insert(level);
    nodes.insert(chain + "/up");
    EXPECT_EQ(walk.nodes(), nodes);
    const auto notEntered = walk.sink.only(Kind::NotEntered);
    ASSERT_EQ(notEntered.size(), 3u);
    EXPECT_EQ(notEntered[0].path, "a/self");
    EXPECT_EQ(notEntered[1].path, "b/deep/up");
    EXPECT_EQ(notEntered[2].path, chain + "/up");
    for (const auto &call : notEntered)
        EXPECT_EQ(call.why, analysis::NotEntered::ContainsItself) << call.path;

    // The walk after it, with the same listing, is whole again.
    walk.state.clearCounts();
    TempTree plain;
    plain.dir("x");
    plain.file("x/y", 5);
    walk.run(plain.path());
    EXPECT_EQ(walk.figures(), (Figures{2, 5, 0}));
}

// Entries whose listing says folder but which are files (one at the top, one
// a level down, one large): each is examined when it does not open as a
// folder and counted as the file it is, with its size, as an lstat walk
// counts it; nothing is reported removed or unreadable.
TEST_P(DirectoryScanOddEntries, CountsAnEntryListedAsAFolderAsTheFileItIs)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    tree.dir("mnt");
    StallingFuse fuse(tree / "mnt", {"a/", "a/f:123!", "a/g:5", "big:50000000!", "c:3"},
                      StallingFuse::Stall::Nothing, "");
    if (!fuse.mounted())
        GTEST_SKIP() << fuse.why();
    ASSERT_TRUE(listedAsFolder(tree / "mnt", "big")) << "the listing does not lie";

    OddWalk walk(GetParam());
    walk.run(tree / "mnt");
    EXPECT_TRUE(walk.sink.failures.empty()) << walk.sink.failures.front().text;
    EXPECT_EQ(walk.figures(), (Figures{5, 123 + 5 + 50000000 + 3, 0}));
    EXPECT_EQ(walk.figures(), lstatFigures(tree / "mnt"));
    EXPECT_TRUE(walk.sink.only(Kind::NotEntered).empty());
    std::map<std::string, std::uint64_t> files;
    for (const auto &call : walk.sink.only(Kind::File))
        files[call.path] = call.size;
    EXPECT_EQ(files, (std::map<std::string, std::uint64_t>{
                         {"a/f", 123}, {"a/g", 5}, {"big", 50000000}, {"c", 3}}));
    EXPECT_EQ(walk.nodes(), (std::set<std::string>{"a", "a/f", "a/g", "big", "c"}));
}

// Files listed but gone when they are examined, as files removed between the
// listing and their size are (one at the top, one a level down): each is
// passed over, counted nowhere and reported nowhere, as an lstat walk passes
// it over; the others count.
TEST_P(DirectoryScanOddEntries, PassesOverAFileGoneBeforeItsSize)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    tree.dir("mnt");
    StallingFuse fuse(tree / "mnt", {"a/", "a/f:123~", "a/g:5", "b:7~", "c:3"},
                      StallingFuse::Stall::Nothing, "");
    if (!fuse.mounted())
        GTEST_SKIP() << fuse.why();

    OddWalk walk(GetParam());
    walk.run(tree / "mnt");
    EXPECT_TRUE(walk.sink.failures.empty()) << walk.sink.failures.front().text;
    EXPECT_EQ(walk.figures(), (Figures{3, 5 + 3, 0}));
    EXPECT_EQ(walk.figures(), lstatFigures(tree / "mnt"));
    EXPECT_TRUE(walk.sink.only(Kind::NotEntered).empty());
    EXPECT_EQ(walk.nodes(), (std::set<std::string>{"a", "a/g", "c"}));
}

// The same on a real disk: an ext4 image whose folder entry for a file of
// 50,000,000 bytes says "directory", mounted read-only. The file is counted
// with its size beside the 3-byte one, as an lstat walk counts it; nothing is
// reported removed or unreadable.
TEST_P(DirectoryScanOddEntries, CountsAFileAnExt4FolderListsAsAFolderAsTheFileItIs)
{
    TempTree tree;
    LyingExt4Image image(tree);
    if (!image.usable())
        GTEST_SKIP() << image.why();
    ASSERT_TRUE(listedAsFolder(image.top() + "/dir", "big")) << "the listing does not lie";

    OddWalk walk(GetParam());
    walk.run(image.top());
    EXPECT_TRUE(walk.sink.failures.empty())
        << walk.sink.failures.front().path << ": " << walk.sink.failures.front().text;
    // "lost+found", "dir" and its three files.
    EXPECT_EQ(walk.figures(),
              (Figures{5, LyingExt4Image::BigBytes + LyingExt4Image::SmallBytes, 0}));
    EXPECT_EQ(walk.figures(), lstatFigures(image.top()));
    EXPECT_TRUE(walk.sink.only(Kind::NotEntered).empty());
    std::map<std::string, std::uint64_t> files;
    for (const auto &call : walk.sink.only(Kind::File))
        files[call.path] = call.size;
    EXPECT_EQ(files,
              (std::map<std::string, std::uint64_t>{{"dir/big", LyingExt4Image::BigBytes},
                                                    {"dir/empty", 0},
                                                    {"dir/small", LyingExt4Image::SmallBytes}}));
}

// A folder whose listing goes on far past what the walk is let to count
// (200,000 names, read by the kernel a page at a time): its entries are
// counted as they come, Stop ends the walk at the entry it was pressed at,
// and the listing reads ahead no more than its budget and a chunk or two,
// not the folder whole.
TEST_P(DirectoryScanOddEntries, StopsInAnEndlessFolderWithLittleReadAhead)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    tree.dir("mnt");
    StallingFuse fuse(tree / "mnt", {"first:5", "e*200000", "last:7"}, StallingFuse::Stall::Nothing,
                      "");
    if (!fuse.mounted())
        GTEST_SKIP() << fuse.why();

    OddWalk walk(GetParam());
    walk.state.setMakeTree(false);
    constexpr std::int64_t stopAt = 40000;
    walk.pump.action = [&](long) {
        if (walk.state.fileCount() >= stopAt)
            walk.state.setStopRequested(true);
    };
    walk.run(tree / "mnt");
    EXPECT_TRUE(walk.sink.failures.empty()) << walk.sink.failures.front().text;
    // "first", the folder, and files of one byte each.
    EXPECT_EQ(walk.figures(), (Figures{stopAt, 5 + std::uint64_t(stopAt - 2), 0}));
    const std::size_t budget = platform::ThreadedDirectoryListing::Options{}.budgetBytes;
    EXPECT_LT(walk.listing.mostBytesAhead(), budget + 2 * 160 * 1024);
}

// A file of another filesystem bind-mounted onto a file inside the walk
// (and one of the same filesystem): each is counted as an entry, with no
// bytes, since its data is not the volume's; the file it covers cannot be
// seen. Folders mounted the same way are told apart as before.
TEST_P(DirectoryScanOddEntries, CountsAFileMountedOntoAFileWithoutItsData)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    tree.file("plain", 10);
    tree.dir("sub");
    tree.file("sub/covered", 20);
    tree.file("sub/also-covered", 30);
    tree.file("sub/after", 40);
    TempTree other;
    other.file("big", 7000000000);
    if (::mount((other / "big").c_str(), (tree / "sub/covered").c_str(), nullptr, MS_BIND,
                nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here";
    Mounts mounts(tree / "sub/covered");
    ASSERT_EQ(::mount((tree / "plain").c_str(), (tree / "sub/also-covered").c_str(), nullptr,
                      MS_BIND, nullptr),
              0);
    mounts.add(tree / "sub/also-covered");

    OddWalk walk(GetParam());
    walk.run(tree.path());
    EXPECT_TRUE(walk.sink.faults().empty()) << walk.sink.faults().front().text;
    // lstat sees the mounted files' sizes: the walk counts neither.
    const Figures seen = lstatFigures(tree.path());
    EXPECT_EQ(seen, (Figures{5, 7000000000 + 10 + 10 + 40, 0}));
    EXPECT_EQ(walk.figures(), (Figures{5, 10 + 40, 0}));
    EXPECT_TRUE(walk.sink.only(Kind::NotEntered).empty());
    for (const auto &call : walk.sink.only(Kind::File))
        EXPECT_EQ(call.size, call.path == "plain"       ? 10u
                             : call.path == "sub/after" ? 40u
                                                        : 0u)
            << call.path;
}

VASTREL_ON_BOTH_LISTINGS(DirectoryScanOddEntries);
