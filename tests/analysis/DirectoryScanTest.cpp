// The walk over real temporary trees through the Linux listing (without
// reader threads and with them), checked against an
// independent readdir/lstat walk of the same fixture.

#include "analysis/DirectoryScan.h"

#include "tests/Mounts.h"
#include "tests/TempTree.h"
#include "tests/doubles/ExpectedTotals.h"
#include "tests/doubles/Listings.h"
#include "tests/doubles/ScanDoubles.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace vastrel;
using namespace vastrel::tests;
using analysis::ClusterSizes;
using analysis::NoNode;
using Kind = RecordingSink::Kind;

namespace {

// One entry as readdir and lstat see it; `path` is relative to the top.
struct Item {
    std::string path;
    bool dir = false;
    std::uint64_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 1;
};

struct Reference {
    std::vector<Item> items;   // pre-order, readdir order, "." and ".." left out
    long furtherListed = 0;    // per entered directory, its listed entries after the first
    long directoriesTried = 1; // the top and every directory entry
};

void referenceWalk(const std::string &top, const std::string &relative, dev_t device,
                   Reference &out)
{
    const std::string here = relative.empty() ? top : top + "/" + relative;
    DIR *dir = ::opendir(here.c_str());
    ASSERT_NE(dir, nullptr) << here;
    long listed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        ++listed;
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        ASSERT_EQ(::lstat((here + "/" + name).c_str(), &info), 0);
        Item item{relative.empty() ? name : relative + "/" + name,
                  S_ISDIR(info.st_mode),
                  S_ISDIR(info.st_mode) ? 0 : std::uint64_t(info.st_size),
                  info.st_dev,
                  info.st_ino,
                  info.st_nlink};
        out.items.push_back(item);
        if (item.dir) {
            ++out.directoriesTried;
            if (info.st_dev == device)
                referenceWalk(top, item.path, device, out);
        }
    }
    out.furtherListed += listed > 0 ? listed - 1 : 0;
    ::closedir(dir);
}

Reference reference(const std::string &top)
{
    struct stat info {};
    ::stat(top.c_str(), &info);
    Reference out;
    referenceWalk(top, "", info.st_dev, out);
    return out;
}

// The sums a walk must reach: every entry counted, hard-linked data once.
ExpectedTotals expectedTotals(const std::vector<Item> &items)
{
    ExpectedTotals totals;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const Item &item : items) {
        const bool newData =
            item.dir || item.links <= 1 || seen.insert({item.device, item.inode}).second;
        totals.add(std::int64_t(item.size), newData);
    }
    return totals;
}

// One walk with a real listing, with or without a tree.
struct RealWalk : ScanWalk<ListingOfKind> {
    explicit RealWalk(ListingKind kind, bool tree = true) : ScanWalk(kind)
    {
        state.setMakeTree(tree);
    }

    void expectTotals(const ExpectedTotals &expected) const
    {
        EXPECT_EQ(state.fileCount(), expected.count);
        EXPECT_EQ(state.totalBytes(), support::UInt128(expected.bytes));
        for (int i = 1; i <= ClusterSizes::count; ++i) {
            EXPECT_EQ(state.unused(i), support::UInt128(expected.unused[i - 1]))
                << "candidate " << i;
        }
    }
    // The node calls (directories and files) as (path, kind, size), in order.
    std::vector<std::tuple<std::string, bool, std::uint64_t>> nodes() const
    {
        std::vector<std::tuple<std::string, bool, std::uint64_t>> result;
        for (const auto &call : sink.calls)
            if (call.kind == Kind::Directory || call.kind == Kind::File)
                result.emplace_back(call.path, call.kind == Kind::Directory, call.size);
        return result;
    }
};

std::vector<std::tuple<std::string, bool, std::uint64_t>> referenceNodes(const Reference &ref)
{
    std::vector<std::tuple<std::string, bool, std::uint64_t>> result;
    for (const Item &item : ref.items)
        result.emplace_back(item.path, item.dir, item.size);
    return result;
}

// Directories, an empty one, nested levels, sizes around cluster boundaries,
// a sparse file past 4 GB, an empty file, a symbolic link and hard links.
void buildSample(TempTree &tree)
{
    tree.dir("docs");
    tree.file("docs/a.txt", 5000);
    tree.file("docs/b.bin", 4096);
    tree.file("docs/c", 65537);
    tree.dir("docs/empty");
    tree.dir("docs/deep");
    tree.dir("docs/deep/x");
    tree.file("docs/deep/x/z.dat", 1);
    tree.file("big.iso", (std::uint64_t{5} << 32) + 3);
    tree.file("zero", 0);
    tree.symlink("docs/deep", "shortcut");
    tree.file("shared", 12345);
    tree.hardlink("shared", "docs/shared-again");
    tree.hardlink("shared", "docs/deep/shared-third");
}

class DirectoryScan : public testing::TestWithParam<ListingKind> {};

} // namespace

// Pre-order, listing order, every entry counted once, sizes and unused totals
// as the fixture's own sizes give them; the same totals without a tree.
TEST_P(DirectoryScan, WalksInPreOrderAndSumsTheFixture)
{
    TempTree tree;
    buildSample(tree);
    const Reference ref = reference(tree.path());
    const ExpectedTotals expected = expectedTotals(ref.items);
    ASSERT_EQ(expected.count, 14);

    RealWalk withTree(GetParam(), true);
    withTree.run(tree.path());
    EXPECT_EQ(withTree.nodes(), referenceNodes(ref));
    withTree.expectTotals(expected);
    EXPECT_TRUE(withTree.sink.failures.empty());
    EXPECT_EQ(withTree.state.unreadableDirs(), 0);
    // Every walked directory is reported done, the top last.
    EXPECT_EQ(long(withTree.sink.only(Kind::Done).size()), ref.directoriesTried);
    EXPECT_EQ(withTree.sink.calls.back().kind, Kind::Done);
    EXPECT_EQ(withTree.sink.calls.back().node, 0u);
    // An empty directory gets its node and no children.
    for (const auto &[path, dir, size] : withTree.nodes())
        EXPECT_NE(path.rfind("docs/empty/", 0), 0u) << path;

    RealWalk noTree(GetParam(), false);
    noTree.run(tree.path());
    noTree.expectTotals(expected);
    EXPECT_TRUE(noTree.nodes().empty());
}

// Hard links: three names of one 12,345-byte file count three entries and
// three nodes of that size, but its data once.
TEST_P(DirectoryScan, CountsTheDataOfHardLinksOnce)
{
    TempTree tree;
    tree.file("one", 12345);
    tree.hardlink("one", "two");
    tree.dir("sub");
    tree.hardlink("one", "sub/three");
    tree.file("other", 100);

    RealWalk walk(GetParam());
    walk.run(tree.path());
    EXPECT_EQ(walk.state.fileCount(), 5);
    EXPECT_EQ(walk.state.totalBytes(), 12345 + 100);
    EXPECT_EQ(walk.state.unused(1), (2048 - 12345 % 2048) + (2048 - 100));
    int linkNodes = 0;
    for (const auto &call : walk.sink.only(Kind::File))
        linkNodes += call.size == 12345;
    EXPECT_EQ(linkNodes, 3);
}

// Symbolic links are entries with their own size, never followed, even in loops.
TEST_P(DirectoryScan, NeverFollowsSymbolicLinks)
{
    TempTree tree;
    tree.dir("d");
    tree.symlink("..", "d/up");
    tree.symlink("d", "down");
    tree.symlink("self", "self");
    tree.symlink("b", "a");
    tree.symlink("a", "b");

    RealWalk walk(GetParam());
    walk.run(tree.path());
    EXPECT_EQ(walk.state.fileCount(), 6);
    EXPECT_EQ(walk.state.totalBytes(), 2 + 1 + 4 + 1 + 1); // the targets' lengths
    EXPECT_TRUE(walk.sink.failures.empty());
    EXPECT_TRUE(walk.sink.only(Kind::NotEntered).empty());
    EXPECT_EQ(walk.sink.only(Kind::Directory).size(), 1u);
}

// Names are raw bytes, whole: blanks, backslashes, bytes that are no UTF-8,
// control characters and the longest name a directory entry can hold.
TEST_P(DirectoryScan, TakesOddNamesWhole)
{
    TempTree tree;
    const std::vector<std::string> names = {"with  blanks ",       "back\\slash\\",
                                            "\xff\xfe\x80 raw",    "tab\tand\nnewline",
                                            std::string(255, 'n'), "C:\\"};
    for (const std::string &name : names)
        tree.file(name, 10);
    tree.dir(std::string(254, 'd') + "\\");
    tree.file(std::string(254, 'd') + "\\/" + std::string(255, 'f'), 7);

    RealWalk walk(GetParam());
    walk.run(tree.path());
    EXPECT_TRUE(walk.sink.failures.empty());
    std::set<std::string> seen;
    for (const auto &[path, dir, size] : walk.nodes())
        seen.insert(path);
    std::set<std::string> wanted(names.begin(), names.end());
    wanted.insert(std::string(254, 'd') + "\\");
    wanted.insert(std::string(254, 'd') + "\\/" + std::string(255, 'f'));
    EXPECT_EQ(seen, wanted);
    EXPECT_EQ(walk.state.totalBytes(), 6 * 10 + 7);
}

// A filesystem mounted inside the volume is counted as an entry but not
// entered, and it is not an unreadable directory.
TEST_P(DirectoryScan, StaysOnTheVolume)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    tree.dir("mnt");
    tree.file("before", 3000);
    if (::mount("vastrel-test", (tree / "mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const Mounts mounts(tree / "mnt");
    tree.file("mnt/inside", 777); // on the mounted filesystem

    RealWalk walk(GetParam());
    walk.run(tree.path());
    EXPECT_EQ(walk.state.fileCount(), 2);
    EXPECT_EQ(walk.state.totalBytes(), 3000);
    EXPECT_EQ(walk.state.unreadableDirs(), 0);
    const auto notEntered = walk.sink.only(Kind::NotEntered);
    ASSERT_EQ(notEntered.size(), 1u);
    EXPECT_EQ(notEntered[0].path, "mnt");
    EXPECT_EQ(notEntered[0].why, NotEntered::OtherDevice);
    EXPECT_TRUE(walk.sink.failures.empty());
}

// Two yields per counted entry, one per directory tried and, when Interruptible
// Search is on, one per listed entry after each directory's first.
TEST_P(DirectoryScan, YieldsAtTheFixedPoints)
{
    TempTree tree;
    buildSample(tree);
    const Reference ref = reference(tree.path());
    const long counted = long(ref.items.size());
    for (bool interruptible : {false, true}) {
        RealWalk walk(GetParam());
        walk.controls.interrupt = interruptible;
        walk.run(tree.path());
        EXPECT_EQ(walk.pump.count,
                  ref.directoriesTried + 2 * counted + (interruptible ? ref.furtherListed : 0))
            << "interruptible " << interruptible;
        EXPECT_EQ(walk.controls.interruptReads, ref.furtherListed);
    }
}

// A stop pressed inside the yield that follows the counting of an entry at
// depth three: that entry still gets its node, nothing after it is counted or
// added, and every level closes its listing on the way out. Tried at each
// entry of that directory, files and a subdirectory alike.
TEST_P(DirectoryScan, StopsAtTheNextCountedEntry)
{
    TempTree tree;
    tree.dir("a");
    tree.file("r1", 100);
    tree.file("r2", 200);
    tree.dir("a/b");
    tree.file("a/q1", 300);
    for (int i = 1; i <= 4; ++i)
        tree.file("a/b/f" + std::to_string(i), std::uint64_t(1000 * i + 1));
    tree.dir("a/b/c");
    tree.file("a/b/c/g1", 5);
    const Reference ref = reference(tree.path());

    for (std::size_t k = 0; k < ref.items.size(); ++k) {
        const std::string &path = ref.items[k].path;
        if (path.rfind("a/b/", 0) != 0 || std::count(path.begin(), path.end(), '/') != 2)
            continue;
        SCOPED_TRACE(path);
        // A first walk finds the yield that follows the counting of entry k.
        long atYield = 0;
        {
            RealWalk dry(GetParam());
            dry.pump.action = [&](long call) {
                if (!atYield && dry.state.fileCount() == std::int64_t(k + 1))
                    atYield = call;
            };
            dry.run(tree.path());
        }
        ASSERT_GT(atYield, 0);

        RealWalk walk(GetParam());
        walk.pump.action = [&](long call) {
            if (call == atYield)
                walk.state.setStopRequested(true);
        };
        walk.run(tree.path());
        std::vector<Item> prefix(ref.items.begin(), ref.items.begin() + long(k) + 1);
        walk.expectTotals(expectedTotals(prefix));
        Reference head;
        head.items = prefix;
        EXPECT_EQ(walk.nodes(), referenceNodes(head));
        std::vector<std::string> done;
        for (const auto &call : walk.sink.only(Kind::Done))
            done.push_back(call.path);
        // The stop ends the folders still open, deepest first.
        const std::vector<std::string> levels = {"a/b", "a", ""};
        ASSERT_GE(done.size(), levels.size());
        EXPECT_EQ(std::vector<std::string>(done.end() - long(levels.size()), done.end()), levels);
        EXPECT_TRUE(walk.sink.failures.empty());
    }
}

// Interruptible Search is read live: switched off mid-walk, it drops the
// third yield from then on.
TEST_P(DirectoryScan, ReadsInterruptibleSearchLive)
{
    TempTree tree;
    buildSample(tree);
    const Reference ref = reference(tree.path());
    const long counted = long(ref.items.size());
    const long switchAt = counted; // about half of the walk's yields

    RealWalk walk(GetParam());
    walk.controls.interrupt = true;
    walk.pump.action = [&](long call) {
        if (call == switchAt)
            walk.controls.interrupt = false;
    };
    walk.run(tree.path());

    EXPECT_GT(walk.controls.interruptOn, 0);
    EXPECT_LT(walk.controls.interruptOn, ref.furtherListed);
    EXPECT_EQ(walk.pump.count, ref.directoriesTried + 2 * counted + walk.controls.interruptOn);
}

VASTREL_ON_BOTH_LISTINGS(DirectoryScan);
