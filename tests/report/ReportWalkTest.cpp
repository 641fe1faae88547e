// The report's walk over real temporary trees, figure by figure against the
// window's run and against an independent lstat walk; its exact sums beyond
// 64 bits; unreadable folders, each named once; Ctrl+C; and the progress line.

#include "report/ReportWalk.h"

#include "analysis/AnalysisRun.h"
#include "platform/ThreadedDirectoryListing.h"
#include "report/CommandLine.h"
#include "report/PlainText.h"
#include "report/ProgressLine.h"
#include "report/ReportWriter.h"
#include "tests/TempTree.h"
#include "tests/doubles/FakeVolumes.h"
#include "tests/doubles/Listings.h"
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
    platform::ThreadedDirectoryListing real{tests::singleThreaded()};
    std::set<std::string> denied;      // directory names that answer Denied
    std::set<std::string> failing;     // directory names whose opening fails ("Bad message")
    std::set<std::string> unreadable;  // entry names whose read fails
    std::set<std::string> loops;       // directory names that open as the walk's top again
    std::set<std::string> vanishAtEnd; // directory names removed once all their entries are read
    std::set<std::string> failAtEnd;   // directory names whose last read fails once
    bool topUnsearchable = false;      // the top can be listed but not entered
    std::function<void(long)> onRead;  // runs before each read, with its 1-based number
    long reads = 0;

    platform::OpenResult openRoot(const std::string &path) override
    {
        if (topUnsearchable)
            return {platform::OpenStatus::Unsearchable, {}, "Permission denied: " + path};
        platform::OpenResult opened = real.openRoot(path);
        m_top = opened;
        return opened;
    }
    platform::OpenResult open(platform::DirHandle parent, std::string_view name) override
    {
        if (denied.count(std::string(name)))
            return {platform::OpenStatus::Denied, {}, "Permission denied"};
        if (failing.count(std::string(name)))
            return {
                platform::OpenStatus::Failed, {}, "Bad message: /somewhere/" + std::string(name)};
        platform::OpenResult opened = real.open(parent, name);
        if (opened.status == platform::OpenStatus::Opened)
            m_names[opened.handle.value] = std::string(name);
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
        const auto named = m_names.find(dir.value);
        if (status == platform::ReadStatus::End && named != m_names.end()) {
            if (vanishAtEnd.count(named->second))
                return platform::ReadStatus::Vanished;
            if (failAtEnd.count(named->second) && m_failedAtEnd.insert(dir.value).second) {
                error = "Input/output error: " + named->second;
                return platform::ReadStatus::Failed;
            }
        }
        if (status == platform::ReadStatus::Entry && unreadable.count(std::string(entry.name))) {
            error = "Input/output error: " + std::string(entry.name);
            return platform::ReadStatus::Failed;
        }
        return status;
    }
    bool readable(platform::DirHandle dir, std::int64_t waitNs) override
    {
        return real.readable(dir, waitNs);
    }
    bool close(platform::DirHandle dir, std::string &error) override
    {
        m_names.erase(dir.value);
        m_failedAtEnd.erase(dir.value);
        return real.close(dir, error);
    }

private:
    platform::OpenResult m_top;
    std::map<int, std::string> m_names; // the open directories' names, by handle
    std::set<int> m_failedAtEnd;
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

    // The window's run: with a tree, its own listing and Interruptible Search.
    platform::ThreadedDirectoryListing windowListing(tests::singleThreaded());
    tests::ScriptedPump pump;
    tests::ScriptedControls controls;
    tests::RecordingSink sink;
    const bool stop = false;
    const analysis::RunResult window =
        analysis::AnalysisRun(windowListing, pump, controls, stop)
            .run(tree.path(), analysis::windowCandidates(), &sink, 0, {});
    const analysis::WalkFigures &state = window.figures;
    EXPECT_FALSE(sink.calls.empty());

    EXPECT_EQ(report.entries, state.entries);
    EXPECT_EQ(report.usedBytes, state.usedBytes);
    EXPECT_EQ(report.unreadableCount, state.unreadableFolders);
    EXPECT_EQ(report.volumeTotalMB, analysis::driveTotalMB(4096, 262144));
    ASSERT_EQ(report.candidates.size(), 6u);
    for (int i = 1; i <= 6; ++i) {
        const CandidateFigures &row = report.candidates[std::size_t(i - 1)];
        EXPECT_EQ(row.clusterBytes, std::uint64_t(analysis::ClusterSizes::bytes(i)));
        EXPECT_EQ(row.unusedBytes, state.unused.unused(std::size_t(i - 1))) << "candidate " << i;
        EXPECT_EQ(row.equivalentDrives,
                  analysis::equivalentDrives(report.volumeTotalMB,
                                             std::uint64_t(analysis::ClusterSizes::bytes(i))));
    }
    EXPECT_TRUE(report.complete());
    EXPECT_TRUE(sink.failures.empty());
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
    analysis::WalkTally tally({512, 1 << 20, 4096});
    platform::DirEntry huge;
    huge.name = "huge";
    huge.size = (std::uint64_t{1} << 63) - 1;
    huge.allocated = std::uint64_t{1} << 62;
    for (int i = 0; i < 3; ++i)
        tally.counted(huge, true);
    tally.counted(huge, false); // a further name of the same data
    const analysis::WalkFigures &figures = tally.figures();
    EXPECT_EQ(figures.entries, 4u);
    EXPECT_EQ(support::decimalDigits(figures.usedBytes), "27670116110564327421");
    EXPECT_EQ(support::decimalDigits(figures.allocatedBytes), "13835058055282163712");
    EXPECT_EQ(support::decimalDigits(figures.unused.unused(0)), "3");
    EXPECT_EQ(support::decimalDigits(figures.unused.unused(1)), "3");
    EXPECT_EQ(support::decimalDigits(figures.usedBytes + figures.unused.unused(2)),
              "27670116110564327424");
}

// What runReport() wrote and returned.
struct ReportRun {
    int status = 0;
    std::string out;
    std::string errors;
};

ReportRun runOn(const std::string &path, WrappedListing &listing, Format format)
{
    tests::FakeVolumes volume = fixedVolume();
    char *outText = nullptr;
    char *errText = nullptr;
    std::size_t outSize = 0;
    std::size_t errSize = 0;
    std::FILE *out = ::open_memstream(&outText, &outSize);
    std::FILE *err = ::open_memstream(&errText, &errSize);
    ReportOptions options;
    options.path = path;
    options.format = format;
    options.clusterSizes = {4096};
    ReportRun run;
    run.status = runReport(options, out, err, listing, volume, false);
    std::fclose(out);
    std::fclose(err);
    run.out.assign(outText, outSize);
    run.errors.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return run;
}

// How often `part` occurs in `text`.
std::size_t occurrences(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Every folder that could not be read, whatever the reason, is counted once,
// listed once and named once on the error stream, with the system's words
// and not its path a second time; a folder with unreadable entries is one of
// them. Nothing else failed, so there are no other read errors.
TEST(ReportWalk, NamesEveryUnreadableFolderOnceAndEndsWithStatusOne)
{
    TempTree tree;
    tree.dir("sub");
    tree.dir("sub/locked");
    tree.file("sub/locked/hidden", 100);
    tree.dir("sub/corrupt");
    tree.file("sub/corrupt/lost", 100);
    tree.file("sub/broken", 10);
    tree.file("sub/also-broken", 10);
    tree.file("sub/fine", 10);
    WrappedListing listing;
    listing.denied = {"locked"};
    listing.failing = {"corrupt"};
    listing.unreadable = {"broken", "also-broken"};
    const ReportRun run = runOn(tree.path(), listing, Format::Json);
    const std::string &json = run.out;
    const std::string &errors = run.errors;

    EXPECT_EQ(run.status, ExitIncomplete);
    EXPECT_NE(json.find("\"entries\": 4,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"unreadable_folders\": 3,"), std::string::npos) << json;
    for (const std::string &folder : {std::string("/sub/locked\", \"reason\": \"Permission denied"),
                                      std::string("/sub/corrupt\", \"reason\": \"Bad message"),
                                      std::string("/sub\", \"reason\": \"Input/output error")})
        EXPECT_EQ(occurrences(json, "{\"path\": \"" + tree.path() + folder + "\"}"), 1u)
            << folder << "\n"
            << json;
    EXPECT_NE(json.find("\"read_errors\": 0\n"), std::string::npos) << json;
    EXPECT_EQ(occurrences(errors, "\n"), 3u) << errors;
    for (const std::string &line : {std::string("/sub: Input/output error\n"),
                                    std::string("/sub/locked: Permission denied\n"),
                                    std::string("/sub/corrupt: Bad message\n")})
        EXPECT_EQ(occurrences(errors, "vastrel: cannot read folder " + tree.path() + line), 1u)
            << errors;
}

// A table that standard output does not take (a full disk) is a failure, told
// with its reason, not a report done.
TEST(ReportWalk, ATableThatCannotBeWrittenEndsWithStatusThree)
{
    TempTree tree;
    tree.file("one", 1);
    std::FILE *full = std::fopen("/dev/full", "w");
    if (!full)
        GTEST_SKIP() << "no /dev/full here";
    tests::FakeVolumes volume = fixedVolume();
    WrappedListing listing;
    char *errText = nullptr;
    std::size_t errSize = 0;
    std::FILE *err = ::open_memstream(&errText, &errSize);
    ReportOptions options;
    options.path = tree.path();
    options.clusterSizes = {4096};
    const int status = runReport(options, full, err, listing, volume, false);
    std::fclose(full);
    std::fclose(err);
    const std::string errors(errText, errSize);
    std::free(errText);

    EXPECT_EQ(status, ExitNotWritten);
    EXPECT_EQ(errors, "vastrel: cannot write the report: No space left on device\n");
}

// A folder removed while it was read is named, and so are the failures after
// it, each with its own path: the walk left the removed folder once, not twice.
// One entry a folder, so the order of the reads is fixed.
TEST(ReportWalk, NamesTheFoldersAfterOneRemovedWhileItWasRead)
{
    TempTree tree;
    tree.dir("a");
    tree.dir("a/b");
    tree.file("a/b/kept", 100);
    WrappedListing listing;
    listing.vanishAtEnd = {"b"};
    listing.failAtEnd = {"a"};
    const ReportRun run = runOn(tree.path(), listing, Format::Json);

    EXPECT_EQ(run.status, ExitIncomplete);
    EXPECT_NE(run.out.find("\"entries\": 3,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"unreadable_folders\": 2,"), std::string::npos) << run.out;
    EXPECT_EQ(run.errors, "vastrel: cannot read folder " + tree.path() +
                              "/a/b: removed during the walk\n"
                              "vastrel: cannot read folder " +
                              tree.path() + "/a: Input/output error\n");
}

// The list names the first folders up to its cap; the count says how many
// there were in all, in JSON and in the text.
TEST(ReportWalk, CountsEveryUnreadableFolderAndListsTheFirst)
{
    TempTree tree;
    const std::size_t folders = ReportFigures::MaxListed + 5;
    WrappedListing listing;
    for (std::size_t i = 0; i < folders; ++i) {
        const std::string name = "d" + std::to_string(1000 + i);
        tree.dir(name);
        tree.file(name + "/inside", 1);
        listing.failing.insert(name);
    }
    const ReportRun json = runOn(tree.path(), listing, Format::Json);
    EXPECT_EQ(json.status, ExitIncomplete);
    EXPECT_NE(json.out.find("\"unreadable_folders\": " + std::to_string(folders) + ","),
              std::string::npos);
    EXPECT_EQ(occurrences(json.out, "\"reason\": \"Bad message\""), ReportFigures::MaxListed);
    EXPECT_EQ(occurrences(json.errors, "vastrel: cannot read folder "), folders);
    EXPECT_EQ(occurrences(json.errors, "/somewhere/"), 0u) << "the path is not written twice";

    const ReportRun text = runOn(tree.path(), listing, Format::Text);
    EXPECT_NE(text.out.find("Folders that could not be read: " + std::to_string(folders)),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  and 5 more\n"), std::string::npos) << text.out;
}

// A top folder that can be listed but not entered is no report: status 2,
// its name on the error stream, nothing on the output.
TEST(ReportWalk, ATopThatCannotBeEnteredEndsWithStatusTwo)
{
    TempTree tree;
    tree.file("inside", 10);
    WrappedListing listing;
    listing.topUnsearchable = true;
    const ReportRun run = runOn(tree.path(), listing, Format::Text);
    EXPECT_EQ(run.status, ExitBadUsage);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(run.errors, "vastrel: cannot read folder " + tree.path() + ": could not be listed\n");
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
    const ReportRun run = runOn(tree.path(), listing, Format::Json);

    EXPECT_EQ(run.status, ExitIncomplete);
    EXPECT_NE(run.out.find("\"entries\": 3,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("{\"path\": \"" + tree.path() +
                           "/sub/again\", \"reason\": \"it contains itself\"}"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.errors,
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
    // The walk stopped within a few entries, long before the end of the
    // folder (how many more it read depends on the order the filesystem lists
    // them in: 7 on a disk, 8 on a RAM disk).
    EXPECT_LT(listing.reads, 12);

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
