// The report's walk over real temporary trees, figure by figure against the
// window's own engine and against an independent lstat walk; its exact sums
// beyond 64 bits; unreadable folders; Ctrl+C; and the progress line.

#include "report/ReportWalk.h"

#include "analysis/DirectoryScan.h"
#include "platform/LinuxDirectoryListing.h"
#include "report/CommandLine.h"
#include "report/PlainText.h"
#include "report/ProgressLine.h"
#include "report/ReportWriter.h"
#include "tests/TempTree.h"
#include "tests/doubles/FakeVolumes.h"
#include "tests/doubles/ScanDoubles.h"

#include <QLocale>
#include <chrono>
#include <csignal>
#include <ftw.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace vastrel::report {
namespace {

using support::UInt128;
using tests::TempTree;

// A machine whose one volume, "/", has 4 KB clusters and 1 GiB: wherever the
// tree lies, it is on that volume.
tests::FakeVolumes fixedVolume()
{
    tests::FakeVolumes machine;
    machine.add("/dev/fixed", "/", "ext4").geometry = {8, 512, 0, 262144};
    return machine;
}

// The real listing, with faults and actions at chosen names and reads.
class WrappedListing final : public platform::DirectoryListing {
public:
    platform::LinuxDirectoryListing real;
    std::set<std::string> denied;     // directory names that answer Denied
    std::set<std::string> unreadable; // entry names whose read fails
    std::set<std::string> loops;      // directory names that open as the walk's top again
    std::function<void(long)> onRead; // runs before each read, with its 1-based number
    long reads = 0;

    platform::OpenResult openRoot(const std::string &path) override
    {
        platform::OpenResult opened = real.openRoot(path);
        m_top = opened;
        return opened;
    }
    platform::OpenResult open(platform::DirHandle parent, std::string_view name) override
    {
        if (denied.count(std::string(name)))
            return {platform::OpenStatus::Denied, {}, "Permission denied"};
        platform::OpenResult opened = real.open(parent, name);
        if (loops.count(std::string(name))) {
            opened.device = m_top.device;
            opened.inode = m_top.inode;
        }
        return opened;
    }
    platform::ReadStatus read(platform::DirHandle dir, platform::DirEntry &entry,
                              std::string &error) override
    {
        if (onRead)
            onRead(++reads);
        const platform::ReadStatus status = real.read(dir, entry, error);
        if (status == platform::ReadStatus::Entry && unreadable.count(std::string(entry.name))) {
            error = "Input/output error: " + std::string(entry.name);
            return platform::ReadStatus::Failed;
        }
        return status;
    }
    bool close(platform::DirHandle dir, std::string &error) override
    {
        return real.close(dir, error);
    }

private:
    platform::OpenResult m_top;
};

// A tree with what changes the figures: sizes around the candidates, a hard
// link, a symbolic link, a sparse file, empty and nested folders, odd names.
void makeTree(TempTree &tree)
{
    tree.file("empty", 0);
    tree.file("one", 1);
    tree.file("two-k", 2048);
    tree.file("five-thousand", 5000);
    tree.dir("sub");
    tree.file("sub/seventy-k", 70000);
    tree.hardlink("five-thousand", "sub/same-five-thousand");
    tree.file("sub/sparse", std::uint64_t{1} << 40);
    tree.dir("sub/deeper");
    tree.file("sub/deeper/mib-and-three", (1 << 20) + 3);
    tree.file("sub/deeper/line\nbreak", 4097);
    tree.dir("empty-dir");
    tree.symlink("sub/deeper", "link-to-deeper");
}

ReportFigures reportOf(const std::string &path, const std::vector<std::uint64_t> &sizes,
                       WrappedListing &listing, tests::FakeVolumes &volume)
{
    static volatile std::sig_atomic_t never = 0;
    WalkServices services{listing, volume, never};
    ReportFigures figures;
    EXPECT_EQ(walkFolder(path, sizes, services, figures), WalkEnd::Done);
    return figures;
}

TEST(ReportWalk, GivesTheWindowEnginesFiguresForTheSixCandidates)
{
    TempTree tree;
    makeTree(tree);
    WrappedListing listing;
    tests::FakeVolumes volume = fixedVolume();
    const ReportFigures report =
        reportOf(tree.path(), analysis::windowCandidates(), listing, volume);

    // The window's run: its scan with a tree and the drive's totals.
    platform::LinuxDirectoryListing windowListing;
    tests::ScriptedPump pump;
    tests::ScriptedDialogs dialogs;
    tests::ScriptedControls controls;
    tests::RecordingSink sink;
    analysis::RunState state;
    state.unused().create(1);
    analysis::DirectoryScan(windowListing, pump, dialogs, controls, sink, state)
        .run(tree.path(), 0, 1);

    EXPECT_EQ(report.entries, std::uint64_t(state.fileCount()));
    EXPECT_EQ(report.usedBytes, UInt128(state.totalBytes()));
    EXPECT_EQ(report.unreadableCount, std::uint64_t(state.unreadableDirs()));
    EXPECT_EQ(report.volumeTotalMB, analysis::driveTotalMB(4096, 262144));
    ASSERT_EQ(report.candidates.size(), 6u);
    for (int i = 1; i <= 6; ++i) {
        const CandidateFigures &row = report.candidates[std::size_t(i - 1)];
        EXPECT_EQ(row.clusterBytes, std::uint64_t(analysis::ClusterSizes::bytes(i)));
        EXPECT_EQ(row.unusedBytes, UInt128(state.unused().value(1, i))) << "candidate " << i;
        EXPECT_EQ(row.equivalentDrives, analysis::equivalentDrives(report.volumeTotalMB, i));
    }
    EXPECT_TRUE(report.complete());
    EXPECT_TRUE(dialogs.shown.empty());
}

// What lstat says of every entry below `top`, hard-linked data once.
struct Expected {
    std::uint64_t entries = 0;
    UInt128 used = 0;
    UInt128 allocated = 0;
    std::map<std::uint64_t, UInt128> unused; // per cluster size
};
Expected *expected = nullptr;
std::set<std::uint64_t> expectedSizes;
std::set<std::pair<dev_t, ino_t>> seenData;

int visit(const char *, const struct stat *info, int, FTW *level)
{
    if (level->level == 0)
        return 0;
    ++expected->entries;
    if (S_ISDIR(info->st_mode) || !seenData.insert({info->st_dev, info->st_ino}).second)
        return 0;
    const auto size = std::uint64_t(info->st_size);
    expected->used += size;
    expected->allocated += std::uint64_t(info->st_blocks) * 512;
    for (const std::uint64_t c : expectedSizes)
        expected->unused[c] += (c - size % c) % c;
    return 0;
}

TEST(ReportWalk, SumsAnyListOfSizesAndTheBlocksOnDiskAsLstatSeesThem)
{
    TempTree tree;
    makeTree(tree);
    const std::vector<std::uint64_t> sizes{512, 4096, 131072, 1 << 20, 32 << 20};
    Expected want;
    expected = &want;
    expectedSizes = {sizes.begin(), sizes.end()};
    expectedSizes.insert(4096); // the volume's own cluster
    seenData.clear();
    ASSERT_EQ(::nftw(tree.path().c_str(), visit, 16, FTW_PHYS), 0);

    WrappedListing listing;
    tests::FakeVolumes volume = fixedVolume();
    const ReportFigures report = reportOf(tree.path(), sizes, listing, volume);
    EXPECT_EQ(report.entries, want.entries);
    EXPECT_EQ(report.usedBytes, want.used);
    EXPECT_EQ(report.allocatedBytes, want.allocated);
    // The sparse file of a TiB holds almost nothing on disk.
    EXPECT_LT(report.allocatedBytes, report.usedBytes / 1000);
    EXPECT_EQ(report.modelBytes(), want.used + want.unused[4096]);
    ASSERT_EQ(report.candidates.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(report.candidates[i].clusterBytes, sizes[i]);
        EXPECT_EQ(report.candidates[i].unusedBytes, want.unused[sizes[i]]) << sizes[i];
        EXPECT_EQ(report.candidates[i].equivalentDrives,
                  (report.volumeTotalMB + std::int64_t(sizes[i] / 16) - 1) /
                      std::int64_t(sizes[i] / 16));
    }
}

TEST(ReportWalk, KeepsSumsExactBeyondSixtyFourBits)
{
    ReportFigures figures;
    figures.volumeClusterBytes = 4096;
    ReportTally tally(figures, {512, 1 << 20}, nullptr);
    platform::DirEntry huge;
    huge.name = "huge";
    huge.size = (std::uint64_t{1} << 63) - 1;
    huge.allocated = std::uint64_t{1} << 62;
    for (int i = 0; i < 3; ++i)
        tally.counted(huge, true);
    tally.counted(huge, false); // a further name of the same data
    tally.finish();
    EXPECT_EQ(support::decimalDigits(figures.usedBytes), "27670116110564327421");
    EXPECT_EQ(support::decimalDigits(figures.allocatedBytes), "13835058055282163712");
    EXPECT_EQ(support::decimalDigits(figures.candidates[0].unusedBytes), "3");
    EXPECT_EQ(support::decimalDigits(figures.candidates[1].unusedBytes), "3");
    EXPECT_EQ(support::decimalDigits(figures.modelBytes()), "27670116110564327424");
}

TEST(ReportWalk, NamesUnreadableFoldersAndEntriesAndEndsWithStatusOne)
{
    TempTree tree;
    tree.dir("sub");
    tree.dir("sub/locked");
    tree.file("sub/locked/hidden", 100);
    tree.file("sub/broken", 10);
    tree.file("sub/fine", 10);
    WrappedListing listing;
    listing.denied = {"locked"};
    listing.unreadable = {"broken"};
    tests::FakeVolumes volume = fixedVolume();

    char *outText = nullptr;
    char *errText = nullptr;
    std::size_t outSize = 0;
    std::size_t errSize = 0;
    std::FILE *out = ::open_memstream(&outText, &outSize);
    std::FILE *err = ::open_memstream(&errText, &errSize);
    ReportOptions options;
    options.path = tree.path();
    options.format = Format::Json;
    options.clusterSizes = {4096};
    const int status = runReport(options, out, err, listing, volume, false);
    std::fclose(out);
    std::fclose(err);
    const std::string json(outText, outSize);
    const std::string errors(errText, errSize);
    std::free(outText);
    std::free(errText);

    EXPECT_EQ(status, ExitIncomplete);
    EXPECT_NE(json.find("\"entries\": 3,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"unreadable_folders\": 1,"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"path\": \"" + tree.path() +
                        "/sub/locked\", \"reason\": \"Permission "
                        "denied\"}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"read_errors\": 1\n"), std::string::npos) << json;
    EXPECT_NE(errors.find("vastrel: cannot read folder " + tree.path() +
                          "/sub/locked: Permission denied\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("vastrel: " + tree.path() + "/sub: Input/output error: broken\n"),
              std::string::npos)
        << errors;
}

// A folder that is the walk's own top again (as a FUSE filesystem can serve
// one) is named among the unreadable folders with its reason, and not entered.
TEST(ReportWalk, NamesAFolderThatContainsItself)
{
    TempTree tree;
    tree.dir("sub");
    tree.dir("sub/again");
    tree.file("sub/again/inside", 5);
    tree.file("sub/after", 7);
    WrappedListing listing;
    listing.loops = {"again"};
    tests::FakeVolumes volume = fixedVolume();

    char *outText = nullptr;
    char *errText = nullptr;
    std::size_t outSize = 0;
    std::size_t errSize = 0;
    std::FILE *out = ::open_memstream(&outText, &outSize);
    std::FILE *err = ::open_memstream(&errText, &errSize);
    ReportOptions options;
    options.path = tree.path();
    options.format = Format::Json;
    options.clusterSizes = {4096};
    const int status = runReport(options, out, err, listing, volume, false);
    std::fclose(out);
    std::fclose(err);
    const std::string json(outText, outSize);
    const std::string errors(errText, errSize);
    std::free(outText);
    std::free(errText);

    EXPECT_EQ(status, ExitIncomplete);
    EXPECT_NE(json.find("\"entries\": 3,"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"path\": \"" + tree.path() +
                        "/sub/again\", \"reason\": \"it contains itself\"}"),
              std::string::npos)
        << json;
    EXPECT_EQ(errors,
              "vastrel: cannot read folder " + tree.path() + "/sub/again: it contains itself\n");
}

void noteSignal(int) {}

TEST(ReportWalk, CtrlCStopsTheWalkWithStatus130AndNoTable)
{
    TempTree tree;
    tree.dir("a");
    for (int i = 0; i < 20; ++i)
        tree.file("a/f" + std::to_string(i), 10);
    WrappedListing listing;
    listing.onRead = [](long read) {
        if (read == 5)
            std::raise(SIGINT);
    };
    tests::FakeVolumes volume = fixedVolume();
    struct sigaction before {};
    before.sa_handler = noteSignal;
    ::sigaction(SIGINT, &before, nullptr);

    char *outText = nullptr;
    std::size_t outSize = 0;
    std::FILE *out = ::open_memstream(&outText, &outSize);
    std::FILE *err = std::tmpfile();
    ReportOptions options;
    options.path = tree.path();
    options.clusterSizes = analysis::windowCandidates();
    EXPECT_EQ(runReport(options, out, err, listing, volume, true), ExitInterrupted);
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(outSize, 0u) << outText;
    std::free(outText);
    // The walk stopped within an entry, not at the end of the folder.
    EXPECT_LT(listing.reads, 8);

    struct sigaction after {};
    ::sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, &noteSignal);
    ::signal(SIGINT, SIG_DFL);
}

TEST(ProgressLine, SaysEntriesTimeAndTheFolderInTheTerminalsWidth)
{
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(ProgressLine::text(12345, std::chrono::seconds(67), "/data/photos", 80),
              "12,345 entries  1:07  /data/photos");
    // A long folder keeps its end; a name's control characters are escaped.
    const std::string line =
        ProgressLine::text(7, std::chrono::seconds(3), "/data/a-rather-long-folder/x\ny", 30);
    EXPECT_EQ(line, "7 entries  0:03  \u2026folder/x\\ny");
    EXPECT_EQ(characterCount(line), 29u);
}

TEST(ProgressLine, IsDrawnAtMostTenTimesASecondAndRemovedAtTheEnd)
{
    TempTree tree;
    for (int i = 0; i < 40; ++i)
        tree.file("f" + std::to_string(i), 1);
    WrappedListing listing;
    listing.onRead = [](long) { std::this_thread::sleep_for(std::chrono::milliseconds(15)); };
    tests::FakeVolumes volume = fixedVolume();
    char *errText = nullptr;
    std::size_t errSize = 0;
    std::FILE *err = ::open_memstream(&errText, &errSize);
    std::FILE *out = std::tmpfile();
    ReportOptions options;
    options.path = tree.path();
    options.clusterSizes = {4096};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runReport(options, out, err, listing, volume, true), ExitDone);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::fclose(out);
    std::fclose(err);
    const std::string text(errText, errSize);
    std::free(errText);

    std::size_t draws = 0;
    for (std::size_t at = text.find("\r\033[K"); at != std::string::npos;
         at = text.find("\r\033[K", at + 1))
        ++draws;
    const auto tenths =
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100;
    EXPECT_GE(draws, 3u) << text; // at least a few lines and the final clearing
    EXPECT_LE(draws, std::size_t(tenths) + 1) << text;
    EXPECT_NE(text.find(" entries  0:00  " + tree.path()), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\r\033[K")) << text;
}

} // namespace
} // namespace vastrel::report
