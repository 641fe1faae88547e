// The listing's readers on a disk that stops answering: walk after walk held
// up by a FUSE folder whose listing never comes. The readers stuck in the
// kernel keep their places among the listing's readers, so that threads and
// descriptors stay bounded for the life of the process, not for one walk;
// once the disk answers they come back free, and the next walk is exact.

#include "platform/ThreadedDirectoryListing.h"
#include "tests/StallingFuse.h"
#include "tests/TempTree.h"
#include "tests/doubles/Listings.h"
#include "tests/doubles/WorkerThreads.h"
#include "tests/platform/ListingWalk.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vastrel;
using namespace vastrel::platform;
using namespace vastrel::tests;

namespace {

// "Not yet" answers a walk takes before it stops, as the user who clicks Stop.
constexpr int Patience = 3;

// One walk that stops once the listing has answered "not yet" `Patience`
// times, each after a wait of a millisecond: it asks for the top, then for
// each folder in it as the walk does, leaving each it is given at once.
// Returns the "not yet" answers it took.
int stoppedWalk(ThreadedDirectoryListing &listing, const std::string &top)
{
    int waits = 0;
    const auto waited = [&waits] { return ++waits == Patience; };
    listing.beginWalk(top);
    while (!listing.ready({}, {}, 1'000'000))
        if (waited())
            return listing.endWalk(), waits;
    const OpenResult root = listing.openRoot(top);
    EXPECT_EQ(root.status, OpenStatus::Opened) << root.error;
    DirEntry entry;
    std::string error;
    for (bool going = root.status == OpenStatus::Opened; going;) {
        const ReadStatus status = listing.read(root.handle, entry, error);
        if (status == ReadStatus::Pending) {
            going = listing.readable(root.handle, 1'000'000) || !waited();
            continue;
        }
        if (status != ReadStatus::Entry) {
            going = status != ReadStatus::End;
            continue;
        }
        if (!entry.isDirectory || entry.name == "." || entry.name == "..")
            continue;
        const std::string name(entry.name);
        while (going && !listing.ready(root.handle, name, 1'000'000))
            going = !waited();
        if (!going)
            break;
        const OpenResult sub = listing.open(root.handle, name);
        if (sub.status == OpenStatus::Opened)
            listing.close(sub.handle, error);
    }
    listing.endWalk();
    return waits;
}

} // namespace

// Fifty walks, each stopped while a reader hangs in the listing of a folder
// the FUSE server never answers: the listing then runs at most twice its
// readers (those of a walk and the stuck ones of one walk), with the
// descriptors the stuck ones hang in, whatever the number of walks; a walk
// that finds every reader stuck waits rather than reading on its own thread.
// Once the server answers, the stuck readers come back free and let their
// descriptors go, and the next walk lists what the listing without workers
// lists. With the default readers and with one.
TEST(StalledReaders, FiftyStoppedWalksLeaveNoMoreThanTheStuckOnesOfOne)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    tree.dir("mnt");
    tree.dir("real");
    tree.file("real/a", 10);
    tree.dir("real/b");
    tree.file("real/b/x", 5000);
    ThreadedDirectoryListing single(singleThreaded());
    const std::vector<std::string> expected = walkAnswers(single, tree / "real", false);
    const int threadsBefore = threadsAtRest();
    for (const int readers : {ThreadedDirectoryListing::DefaultThreads, 1}) {
        SCOPED_TRACE(testing::Message() << readers << " readers");
        StallingFuse fuse(tree / "mnt", {"a:100", "b/", "b/x:5", "c:7", "d/", "d/y:3"},
                          StallingFuse::Stall::Listing, "b");
        if (!fuse.mounted())
            GTEST_SKIP() << fuse.why();
        const int descriptorsBefore = descriptorsOfThisProcess();
        ThreadedDirectoryListing::Options options;
        options.threads = readers;
        ThreadedDirectoryListing listing(options);
        for (int run = 0; run < 50; ++run)
            ASSERT_EQ(stoppedWalk(listing, tree / "mnt"), Patience) << "walk " << run;
        ASSERT_TRUE(fuse.holding());

        const int most = 2 * readers;
        const int threads = threadsOfThisProcess(ThreadedDirectoryListing::WorkerName);
        const int descriptors = descriptorsOfThisProcess() - descriptorsBefore;
        std::printf("[ figures  ] %d readers, 50 stopped walks: %d reader threads, %d "
                    "descriptors more\n",
                    readers, threads, descriptors);
        EXPECT_LE(threads, most);
        EXPECT_LE(listing.readers().readers, most);
        // Each stuck reader hangs in the folder's descriptor, with its parent's held.
        EXPECT_LE(descriptors, 2 * most);

        fuse.release();
        EXPECT_TRUE(holdsAfterAWhile([&] {
            const ReaderPool::Counts now = listing.readers();
            return now.free == now.readers;
        })) << "a stuck reader did not come back";
        EXPECT_TRUE(holdsAfterAWhile([&] {
            return descriptorsOfThisProcess() <= descriptorsBefore;
        })) << descriptorsOfThisProcess() - descriptorsBefore
            << " descriptors more";
        EXPECT_EQ(walkAnswers(listing, tree / "real", true), expected);
        EXPECT_LE(listing.readers().readers, most);
    }
    EXPECT_LE(threadsAfterAWhile(threadsBefore), threadsBefore);
}
