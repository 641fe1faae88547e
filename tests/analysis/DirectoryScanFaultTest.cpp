// The walk's handling of failures, through a scripted listing: directories
// that cannot be listed, entries that vanish or cannot be read, listings that
// fail to close, sink calls that throw. The walk tells each as a value; the
// tally counts the folders concerned.

#include "analysis/DirectoryScan.h"
#include "tests/doubles/ScanDoubles.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <tuple>

using namespace vastrel;
using namespace vastrel::tests;
using platform::DirEntry;
using platform::DirHandle;
using platform::OpenResult;
using platform::OpenStatus;
using platform::ReadStatus;
using Kind = RecordingSink::Kind;

namespace {

struct FakeEntry {
    std::string name;
    bool dir = false;
    std::uint64_t size = 0;
    ReadStatus status = ReadStatus::Entry; // Skipped or Failed to script a fault
    std::string error{};
};

struct FakeDir {
    std::vector<FakeEntry> entries{};
    OpenStatus open = OpenStatus::Opened;
    std::string openError{};
    bool failClose = false;
};

// A listing over directories keyed by their path below the top ("" is the top).
class FakeListing final : public platform::DirectoryListing {
public:
    std::map<std::string, FakeDir> dirs;
    int openNow = 0; // listings opened and not yet closed

    OpenResult openRoot(const std::string &) override { return openPath(""); }
    OpenResult open(DirHandle parent, std::string_view name) override
    {
        const std::string &base = m_handles.at(std::size_t(parent.value))->path;
        return openPath(base.empty() ? std::string(name) : base + "/" + std::string(name));
    }
    ReadStatus read(DirHandle dir, DirEntry &entry, std::string &error) override
    {
        auto &state = m_handles.at(std::size_t(dir.value)).value();
        const auto &entries = dirs.at(state.path).entries;
        if (state.next >= entries.size())
            return ReadStatus::End;
        const FakeEntry &fake = entries[state.next++];
        entry = DirEntry{fake.name, fake.dir, fake.size, 1, state.next, 1};
        error = fake.error;
        return fake.status;
    }
    bool readable(DirHandle, std::int64_t) override { return true; }
    bool close(DirHandle dir, std::string &error) override
    {
        auto &state = m_handles.at(std::size_t(dir.value));
        const bool fail = dirs.at(state->path).failClose;
        state.reset();
        --openNow;
        if (fail)
            error = "Input/output error";
        return !fail;
    }

private:
    struct Open {
        std::string path;
        std::size_t next = 0;
    };
    OpenResult openPath(const std::string &path)
    {
        const auto found = dirs.find(path);
        if (found == dirs.end())
            return {OpenStatus::Vanished, {}, "No such file or directory"};
        if (found->second.open != OpenStatus::Opened)
            return {found->second.open, {}, found->second.openError};
        m_handles.push_back(Open{path});
        ++openNow;
        return {OpenStatus::Opened, DirHandle{int(m_handles.size() - 1)}, {}};
    }
    std::vector<std::optional<Open>> m_handles;
};

FakeEntry file(std::string name, std::uint64_t size = 1)
{
    return {.name = std::move(name), .size = size};
}
FakeEntry dir(std::string name)
{
    return {.name = std::move(name), .dir = true};
}

// One walk over the scripted listing, from its top "/volume".
struct FakeWalk : ScanWalk<FakeListing> {
    void run() { ScanWalk::run("/volume"); }
};

} // namespace

// Denied and vanished directories are counted, not entered, reported to the
// sink and counted as unreadable, all as expected reasons; a mount point of
// another filesystem likewise, but it is no failure and not unreadable.
TEST(DirectoryScanFaults, CountsUnlistableDirectoriesWithoutABox)
{
    FakeWalk walk;
    walk.listing.dirs[""] = {.entries = {dir("."), dir(".."), dir("locked"), dir("gone"),
                                         dir("mnt"), file("after", 10)}};
    walk.listing.dirs["locked"] = {.entries = {file("hidden")}, .open = OpenStatus::Denied};
    walk.listing.dirs["mnt"] = {.entries = {file("elsewhere")}, .open = OpenStatus::OtherDevice};
    walk.run();

    EXPECT_TRUE(walk.sink.faults().empty());
    ASSERT_EQ(walk.sink.failures.size(), 2u);
    EXPECT_EQ(walk.sink.failures[0].path, "locked");
    EXPECT_EQ(walk.sink.failures[0].lost, Lost::Folder);
    EXPECT_EQ(walk.sink.failures[0].why, NotEntered::Denied);
    EXPECT_EQ(walk.sink.failures[1].why, NotEntered::Vanished);
    EXPECT_EQ(walk.state.fileCount(), 4);
    EXPECT_EQ(walk.state.totalBytes(), 10);
    EXPECT_EQ(walk.state.unreadableDirs(), 2);
    const auto notEntered = walk.sink.only(Kind::NotEntered);
    ASSERT_EQ(notEntered.size(), 3u);
    EXPECT_EQ(notEntered[0].path, "locked");
    EXPECT_EQ(notEntered[0].why, NotEntered::Denied);
    EXPECT_EQ(notEntered[1].path, "gone");
    EXPECT_EQ(notEntered[1].why, NotEntered::Vanished);
    EXPECT_EQ(notEntered[2].path, "mnt");
    EXPECT_EQ(notEntered[2].why, NotEntered::OtherDevice);
    EXPECT_EQ(walk.nodePaths(), (std::vector<std::string>{"locked", "gone", "mnt", "after"}));
    EXPECT_EQ(walk.listing.openNow, 0);
}

// The top itself may be unreadable: nothing counted, the root node marked.
TEST(DirectoryScanFaults, ReportsAnUnreadableTopToTheSink)
{
    FakeWalk walk;
    walk.listing.dirs[""] = {.entries = {file("x")}, .open = OpenStatus::Denied};
    walk.run();
    EXPECT_EQ(walk.state.fileCount(), 0);
    EXPECT_EQ(walk.state.unreadableDirs(), 1);
    ASSERT_EQ(walk.sink.calls.size(), 1u);
    EXPECT_EQ(walk.sink.calls[0].kind, Kind::NotEntered);
    EXPECT_EQ(walk.sink.calls[0].node, 0u);
    EXPECT_TRUE(walk.sink.faults().empty());
}

// An entry that vanished before its size was read is skipped silently; it was
// still listed, so it still costs the interruptible yield.
TEST(DirectoryScanFaults, SkipsAVanishedFileSilently)
{
    FakeWalk walk;
    FakeEntry gone = file("gone", 500);
    gone.status = ReadStatus::Skipped;
    walk.listing.dirs[""] = {.entries = {file("a", 10), gone, file("b", 20)}};
    walk.run();
    EXPECT_TRUE(walk.sink.failures.empty());
    EXPECT_EQ(walk.state.fileCount(), 2);
    EXPECT_EQ(walk.state.totalBytes(), 30);
    EXPECT_EQ(walk.nodePaths(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(walk.pump.count, 1 + 2 * 2 + 2);
}

// Any other failure is told with the system's text and the walk goes on: an
// entry that cannot be read (its folder is then unreadable), a listing that
// cannot be closed (nothing is lost), a directory that cannot be opened for
// another reason.
TEST(DirectoryScanFaults, ShowsOneBoxPerOtherFailureAndGoesOn)
{
    FakeWalk walk;
    FakeEntry unreadable = file("bad");
    unreadable.status = ReadStatus::Failed;
    unreadable.error = "Input/output error: bad";
    walk.listing.dirs[""] = {.entries = {dir("sub"), unreadable, dir("full"), file("last", 7)}};
    walk.listing.dirs["sub"] = {.entries = {file("x", 3)}, .failClose = true};
    walk.listing.dirs["full"] = {.open = OpenStatus::Failed,
                                 .openError = "Too many open files: full"};
    walk.run();

    const auto &told = walk.sink.failures;
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].text, "Input/output error");
    EXPECT_EQ(told[0].path, "sub");
    EXPECT_EQ(told[0].lost, Lost::Nothing);
    EXPECT_EQ(told[1].text, "Input/output error: bad");
    EXPECT_EQ(told[1].path, "");
    EXPECT_EQ(told[1].lost, Lost::Entries);
    EXPECT_EQ(told[2].text, "Too many open files: full");
    EXPECT_EQ(told[2].path, "full");
    EXPECT_EQ(told[2].lost, Lost::Folder);
    EXPECT_EQ(walk.sink.faults().size(), 3u);
    EXPECT_EQ(walk.nodePaths(), (std::vector<std::string>{"sub", "sub/x", "full", "last"}));
    EXPECT_EQ(walk.state.fileCount(), 4);
    EXPECT_EQ(walk.state.totalBytes(), 10);
    // The top, whose entry could not be read, and "full".
    EXPECT_EQ(walk.state.unreadableDirs(), 2);
    EXPECT_EQ(walk.state.figures().otherFailures, 1u);
    EXPECT_EQ(walk.sink.only(Kind::NotEntered).at(0).why, NotEntered::Failed);
    EXPECT_EQ(walk.listing.openNow, 0);
}

// A node that cannot be added is told as a failure that lost nothing; the
// entry is still counted and the next nodes are added.
TEST(DirectoryScanFaults, GoesOnWhenANodeCannotBeAdded)
{
    FakeWalk walk;
    walk.sink.failFileNamed = "bad";
    walk.listing.dirs[""] = {.entries = {file("bad", 5), file("good", 6)}};
    walk.run();
    ASSERT_EQ(walk.sink.failures.size(), 1u);
    EXPECT_EQ(walk.sink.failures[0].text, "Out of memory");
    EXPECT_EQ(walk.sink.failures[0].lost, Lost::Nothing);
    EXPECT_FALSE(walk.sink.failures[0].firstOfFolder);
    EXPECT_EQ(walk.state.unreadableDirs(), 0);
    EXPECT_EQ(walk.state.fileCount(), 2);
    EXPECT_EQ(walk.state.totalBytes(), 11);
    const auto files = walk.sink.only(Kind::File);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "good");
}

// A stop unwinds every level and closes every listing it opened.
TEST(DirectoryScanFaults, ClosesEveryListingWhenStopped)
{
    FakeWalk walk;
    walk.listing.dirs[""] = {.entries = {dir("a"), file("r")}};
    walk.listing.dirs["a"] = {.entries = {dir("b"), file("q")}};
    walk.listing.dirs["a/b"] = {.entries = {file("f1"), file("f2"), file("f3")}};
    walk.pump.action = [&](long) {
        if (walk.state.fileCount() == 4) // f2 counted
            walk.state.setStopRequested(true);
    };
    walk.run();
    EXPECT_EQ(walk.state.fileCount(), 4);
    EXPECT_EQ(walk.listing.openNow, 0);
    EXPECT_EQ(walk.sink.only(Kind::Done).size(), 3u);
}

// A failure that repeats on every entry of a folder (a failing disk, no
// descriptors left) is told as repeated after its first for that folder's
// entries and for its subfolders that cannot be opened; another folder's is
// new. Each folder counts once as unreadable. A folder that is removed while
// it is read is marked and counted like one removed before, and one whose
// entries cannot be examined has its own reason; both are expected.
TEST(DirectoryScanFaults, ShowsOneBoxPerFolderForAFailureThatRepeats)
{
    FakeWalk walk;
    const auto failing = [](std::string name) {
        FakeEntry entry = file(name);
        entry.status = ReadStatus::Failed;
        entry.error = "Input/output error: /volume/" + name;
        return entry;
    };
    walk.listing.dirs[""] = {.entries = {failing("a"), failing("b"), dir("c1"), dir("c2"),
                                         dir("other"), dir("removed"), dir("listable"),
                                         failing("c"), file("good", 3)}};
    for (const char *name : {"c1", "c2"})
        walk.listing.dirs[name] = {.open = OpenStatus::Failed,
                                   .openError =
                                       "Too many open files: /volume/" + std::string(name)};
    walk.listing.dirs["other"] = {.entries = {failing("other/x"), failing("other/y")}};
    FakeEntry gone;
    gone.status = ReadStatus::Vanished;
    walk.listing.dirs["removed"] = {.entries = {file("kept", 4), gone, file("never", 100)}};
    walk.listing.dirs["listable"] = {.entries = {file("hidden")}, .open = OpenStatus::Unsearchable};
    walk.run();

    std::vector<std::string> texts;
    for (const auto &fault : walk.sink.faults())
        texts.push_back(fault.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Input/output error: /volume/a",
                                               "Too many open files: /volume/c1",
                                               "Input/output error: /volume/other/x"}));
    // Every failure is told; the top's later ones are neither new nor first.
    std::vector<std::tuple<std::string, bool, bool>> told;
    for (const auto &failure : walk.sink.failures)
        told.emplace_back(failure.path, failure.firstOfFolder, failure.repeated);
    EXPECT_EQ(told, (std::vector<std::tuple<std::string, bool, bool>>{{"", true, false},
                                                                      {"", false, true},
                                                                      {"c1", true, false},
                                                                      {"c2", true, true},
                                                                      {"other", true, false},
                                                                      {"other", false, true},
                                                                      {"removed", true, false},
                                                                      {"listable", true, false},
                                                                      {"", false, true}}));
    EXPECT_EQ(walk.nodePaths(), (std::vector<std::string>{"c1", "c2", "other", "removed",
                                                          "removed/kept", "listable", "good"}));
    EXPECT_EQ(std::uint64_t(walk.state.totalBytes()), 7u);
    // The top, c1, c2, other, removed and listable, each once.
    EXPECT_EQ(walk.state.unreadableDirs(), 6);
    std::vector<std::pair<std::string, NotEntered>> reasons;
    for (const auto &call : walk.sink.only(Kind::NotEntered))
        reasons.emplace_back(call.path, call.why);
    EXPECT_EQ(reasons, (std::vector<std::pair<std::string, NotEntered>>{
                           {"c1", NotEntered::Failed},
                           {"c2", NotEntered::Failed},
                           {"removed", NotEntered::Vanished},
                           {"listable", NotEntered::Unsearchable}}));
    EXPECT_EQ(walk.listing.openNow, 0);
}
