// The threaded listing when its readers cannot have the memory they ask for:
// this program's operator new refuses the readers large blocks, or every
// block after a few, or the walk's own thread every block, while a test asks
// it to, as a heap near its limit does.

#include "platform/ThreadedDirectoryListing.h"
#include "tests/TempTree.h"
#include "tests/doubles/Listings.h"
#include "tests/platform/ListingWalk.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Blocks of this many bytes or more are refused to the readers; 0: none is.
std::atomic<std::size_t> refusedFrom{0};
// While `counting`, the readers may allocate `allowance` blocks more, then none.
std::atomic<bool> counting{false};
std::atomic<long> allowance{0};
// While set, every block is refused to the thread that set it.
thread_local bool refusedHere = false;

bool onAReader()
{
    char name[16] = {};
    return ::pthread_getname_np(::pthread_self(), name, sizeof name) == 0 &&
           std::strcmp(name, vastrel::platform::ThreadedDirectoryListing::WorkerName) == 0;
}

} // namespace

namespace {

void *allocate(std::size_t size)
{
    if (refusedHere)
        throw std::bad_alloc();
    const std::size_t refused = refusedFrom.load(std::memory_order_relaxed);
    if (refused != 0 && size >= refused && onAReader())
        throw std::bad_alloc();
    if (counting.load(std::memory_order_relaxed) && onAReader() && allowance.fetch_sub(1) <= 0)
        throw std::bad_alloc();
    if (void *block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

} // namespace

// Arrays too, which a sanitizer's runtime would otherwise make itself.
void *operator new(std::size_t size)
{
    return allocate(size);
}

void *operator new[](std::size_t size)
{
    return allocate(size);
}

void operator delete(void *block) noexcept
{
    std::free(block);
}

void operator delete[](void *block) noexcept
{
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void *block, std::size_t) noexcept
{
    std::free(block);
}

namespace vastrel::tests {

// Folders of a few thousand entries with names of 100 bytes, whose chunks
// need blocks of 80 KiB, read while the readers may have no block of 16 KiB:
// each chunk is read again in less room until it fits, and the listing
// answers exactly what it answers without readers, no folder failed.
TEST(ThreadedListingMemory, ReadsAChunkInLessRoomWhenItsMemoryCannotBeHad)
{
    TempTree tree;
    tree.dir("a");
    tree.dir("a/b");
    for (int i = 0; i < 3000; ++i) {
        tree.file("a/" + wideName(i), std::uint64_t(i));
        if (i < 1000)
            tree.file("a/b/" + wideName(i), 1);
    }
    platform::ThreadedDirectoryListing single(singleThreaded());
    const std::vector<std::string> expected = walkAnswers(single, tree.path(), false);

    platform::ThreadedDirectoryListing listing;
    refusedFrom = 16 * 1024;
    const std::vector<std::string> answers = walkAnswers(listing, tree.path(), true);
    refusedFrom = 0;
    EXPECT_EQ(answers, expected);
}

// With no memory at all for the readers, the top fails, told without a text
// where there is no memory for one either, and the walk ends: nothing a
// reader allocates on its way to telling a failure ends the process.
TEST(ThreadedListingMemory, FailsTheTopWhenItsReadersHaveNoMemoryAtAll)
{
    TempTree tree;
    tree.dir("a");
    tree.file("a/f", 1);
    platform::ThreadedDirectoryListing listing;
    refusedFrom = 1;
    const std::vector<std::string> answers = walkAnswers(listing, tree.path(), true);
    refusedFrom = 0;
    EXPECT_EQ(answers, std::vector<std::string>{
                           "open  " + std::to_string(int(platform::OpenStatus::Failed)) + " "});
}

// Memory that runs out in the middle of a walk: the readers have a few blocks
// more, then none, whatever they are doing then (reading a folder or a chunk,
// opening a folder again, telling a failure). The walk ends; what it lists is
// what the listing without readers lists, and the rest are folders failed.
TEST(ThreadedListingMemory, EndsTheWalkWhenMemoryRunsOutMidway)
{
    TempTree tree;
    for (const char *folder : {"a", "a/b", "c", "c/d", "c/d/e"}) {
        tree.dir(folder);
        for (int i = 0; i < 1500; ++i)
            tree.file(std::string(folder) + "/" + wideName(i), std::uint64_t(i));
    }
    platform::ThreadedDirectoryListing single(singleThreaded());
    const std::vector<std::string> all = walkAnswers(single, tree.path(), false);
    const std::set<std::string> expected(all.begin(), all.end());
    const std::string openFailed = " " + std::to_string(int(platform::OpenStatus::Failed)) + " ";
    const std::string readFailed = " status " + std::to_string(int(platform::ReadStatus::Failed));

    for (const int threads : {1, 4}) {
        for (const long blocks : {2L, 20L, 200L, 2000L}) {
            SCOPED_TRACE(testing::Message() << threads << " readers, " << blocks << " blocks");
            platform::ThreadedDirectoryListing::Options options;
            options.threads = threads;
            options.descriptors = 5 + 3 * threads; // some folders are opened again
            platform::ThreadedDirectoryListing listing(options);
            allowance = blocks;
            counting = true;
            const std::vector<std::string> answers = walkAnswers(listing, tree.path(), true);
            counting = false;
            for (const std::string &line : answers) {
                const bool failure = line.rfind("open ", 0) == 0
                                         ? line.find(openFailed) != std::string::npos
                                         : line.find(readFailed) != std::string::npos;
                EXPECT_TRUE(expected.count(line) || failure) << line;
            }
        }
    }
}

// The walk's own thread has no memory at all as it lets go of a walk stopped
// midway: a huge folder left before its end, with chunks of it read and not
// taken, and other folders read ahead. Nothing is thrown (what has no room to
// be let go of later is let go of at once), and the next walk answers what
// the listing without readers answers.
TEST(ThreadedListingMemory, LetsGoOfAWalkWithNoMemoryOnTheWalksThread)
{
    TempTree tree;
    tree.dir("huge");
    for (int i = 0; i < 4000; ++i)
        tree.file("huge/" + wideName(i), 1);
    for (int i = 0; i < 40; ++i) {
        tree.dir("d" + std::to_string(i));
        tree.file("d" + std::to_string(i) + "/f", std::uint64_t(i));
    }
    platform::ThreadedDirectoryListing single(singleThreaded());
    const std::vector<std::string> expected = walkAnswers(single, tree.path(), false);

    platform::ThreadedDirectoryListing listing;
    const platform::OpenResult top = listing.openRoot(tree.path());
    ASSERT_EQ(top.status, platform::OpenStatus::Opened) << top.error;
    const platform::OpenResult huge = openEntry(listing, top.handle, "huge");
    ASSERT_EQ(huge.status, platform::OpenStatus::Opened) << huge.error;
    platform::DirEntry entry;
    std::string error;
    for (int read = 0; read < 10;) {
        const platform::ReadStatus status = listing.read(huge.handle, entry, error);
        if (status == platform::ReadStatus::Pending)
            while (!listing.readable(huge.handle, 1'000'000)) {
            }
        else
            ++read;
    }
    // The readers read ahead meanwhile, as far as their budget goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    refusedHere = true;
    EXPECT_NO_THROW(listing.close(huge.handle, error));
    EXPECT_NO_THROW(listing.endWalk());
    refusedHere = false;
    EXPECT_EQ(walkAnswers(listing, tree.path(), true), expected);
}

} // namespace vastrel::tests
