// Sizes up to 2^64 − 1 bytes through a whole run: the Space-used box and the
// table from exact totals, the tree's texts and File Info, first from a
// listing that reports the sizes no filesystem can hold, then from real sparse
// files of 2^63 − 1 bytes on a tmpfs.

#include "RunFixture.h"
#include "tests/LoopMount.h"
#include "views/frmInfo.h"

#include <filesystem>

namespace vastrel::tests {
namespace {

constexpr std::uint64_t maxSigned = INT64_MAX;
constexpr std::uint64_t max = UINT64_MAX;

// One directory whose files have the sizes given; nothing below it.
class SizedListing final : public platform::DirectoryListing {
public:
    std::vector<std::pair<std::string, std::uint64_t>> files;

    platform::OpenResult openRoot(const std::string &) override
    {
        m_next = 0;
        return {platform::OpenStatus::Opened, platform::DirHandle{0}, {}};
    }
    platform::OpenResult open(platform::DirHandle, std::string_view) override
    {
        return {platform::OpenStatus::Failed, {}, "No subfolders here"};
    }
    platform::ReadStatus read(platform::DirHandle, platform::DirEntry &entry,
                              std::string &) override
    {
        if (m_next >= files.size())
            return platform::ReadStatus::End;
        const auto &[name, size] = files[m_next++];
        entry = platform::DirEntry{name, false, size, 1, m_next, 1};
        return platform::ReadStatus::Entry;
    }
    bool readable(platform::DirHandle, std::int64_t) override { return true; }
    bool close(platform::DirHandle, std::string &) override { return true; }

private:
    std::size_t m_next = 0;
};

class LargeSizes : public RunFixture {
protected:
    // Double-clicks the file `name` at the top of the tree; the File Info boxes.
    QStringList fileInfoOf(const std::string &name)
    {
        const QModelIndex index = window->treeModel().indexOf(nodeAt(name));
        c().treeFiles->setCurrentIndex(index);
        window->treeFiles_DblClick();
        const views::frmInfo *info = window->fileInfo();
        return {info->txtName()->text(), info->txtSize()->text(), info->txtUsed()->text(),
                info->txtWasted()->text()};
    }
};

// Sizes 0, 1, 2^32, 2^63 − 1 and 2^64 − 1, the largest two twice: their sum,
// 2^66 + 2^32 − 3 bytes, is past any 64-bit integer. D: has 4 KB clusters.
TEST_F(LargeSizes, SumsAndFiguresOfTheLargestSizesAreExact)
{
    struct Case {
        const char *name;
        std::uint64_t size;
        const char *text;                    // the tree's row
        std::array<const char *, 3> figures; // File Info: size, clusters used, wasted
    };
    const Case cases[] = {
        {"zero", 0, "zero     (0.0K / 0.0K)", {"0 bytes", "0 @ 0 bytes", "0 bytes"}},
        {"one", 1, "one     (0.0K / 4.0K)", {"1 bytes", "1 @ 4096 bytes", "4095 bytes"}},
        {"four-gib",
         std::uint64_t{1} << 32,
         "four-gib     (4194304.0K / 0.0K)",
         {"4294967296 bytes", "1048576 @ 4294967296 bytes", "0 bytes"}},
        {"max-signed",
         maxSigned,
         "max-signed     (9007199254740992.0K / 0.0K)",
         {"9223372036854775807 bytes", "2251799813685248 @ 9223372036854775808 bytes", "1 bytes"}},
        {"max",
         max,
         "max     (18014398509481984.0K / 0.0K)",
         {"18446744073709551615 bytes", "4503599627370496 @ 18446744073709551616 bytes",
          "1 bytes"}},
        {"max-signed-2",
         maxSigned,
         "max-signed-2     (9007199254740992.0K / 0.0K)",
         {"9223372036854775807 bytes", "2251799813685248 @ 9223372036854775808 bytes", "1 bytes"}},
        {"max-2",
         max,
         "max-2     (18014398509481984.0K / 0.0K)",
         {"18446744073709551615 bytes", "4503599627370496 @ 18446744073709551616 bytes",
          "1 bytes"}},
    };
    SizedListing sized;
    for (const Case &c : cases)
        sized.files.emplace_back(c.name, c.size);
    listing = &sized;
    machineOnTree();
    loadOnTree();
    clickGo();
    EXPECT_TRUE(dialogs.shown.empty());
    expectIdle();

    EXPECT_EQ(support::decimalDigits(window->lastResult(2)->figures.usedBytes),
              "55340232225423622141");
    EXPECT_EQ(c().txtNumFiles->text(), "7");
    EXPECT_EQ(c().txtSize->text(), "54,043,195,532,640.3 MB");
    // Per candidate of c bytes: c − 1 for "one", 1 for each of the four largest sizes.
    EXPECT_EQ(tableColumn(2),
              (QStringList{"0.00 MB", "0.00 MB", "0.01 MB", "0.02 MB", "0.03 MB", "0.06 MB"}));
    EXPECT_EQ(tableColumn(3), QStringList(6, QStringLiteral("0.00 %")));
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(window->lastResult(2)->figures.unused.unused(std::size_t(i - 1)),
                  support::UInt128(2048 << (i - 1)) + 3);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window->treeModel().text(nodeAt(c.name)), QString::fromLatin1(c.text));
        EXPECT_EQ(fileInfoOf(c.name),
                  (QStringList{c.name, c.figures[0], c.figures[1], c.figures[2]}));
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

// Real sparse files of 2^63 − 1 bytes, the largest a Linux file can be, on a
// tmpfs the test mounts (root only; skipped where the filesystem refuses).
TEST_F(LargeSizes, SparseFilesOfTheLargestSizeOnATmpfs)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    tree.dir("mnt");
    const std::string folder = std::filesystem::canonical(tree / "mnt").string();
    FolderMount mount(FolderMount::tmpfs(), folder);
    if (!mount.mounted())
        GTEST_SKIP() << "this kernel cannot mount a tmpfs here";
    machineOn(folder, diskGeometry(treeCluster, treeClusters));
    dir("big");
    for (const char *name : {"big/a", "big/b", "c"}) {
        const int fd = ::open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        const int result = ::ftruncate(fd, off_t(maxSigned));
        ::close(fd);
        if (result != 0)
            GTEST_SKIP() << "this tmpfs refuses files of 2^63 - 1 bytes";
    }
    loadOnTree();
    clickGo();
    EXPECT_TRUE(dialogs.shown.empty());
    expectIdle();

    // Three files of 2^63 − 1 bytes and a folder: 3 × 2^63 − 3 bytes.
    EXPECT_EQ(support::decimalDigits(window->lastResult(2)->figures.usedBytes),
              "27670116110564327421");
    EXPECT_EQ(c().txtNumFiles->text(), "4");
    EXPECT_EQ(c().txtSize->text(), "27,021,597,764,223.0 MB");
    EXPECT_EQ(tableColumn(2), QStringList(6, QStringLiteral("0.00 MB")));
    EXPECT_EQ(window->treeModel().text(nodeAt("big/b")), "b     (9007199254740992.0K / 0.0K)");
    c().treeFiles->setCurrentIndex(window->treeModel().indexOf(nodeAt("big/b")));
    window->treeFiles_DblClick();
    const views::frmInfo *info = window->fileInfo();
    EXPECT_EQ(info->txtSize()->text(), "9223372036854775807 bytes");
    EXPECT_EQ(info->txtUsed()->text(), "2251799813685248 @ 9223372036854775808 bytes");
    EXPECT_EQ(info->txtWasted()->text(), "1 bytes");
    EXPECT_TRUE(dialogs.shown.empty());
    testers.clear();
    window.reset(); // nothing of the tmpfs stays open when it is unmounted
}

} // namespace
} // namespace vastrel::tests
