#pragma once

#include "platform/DirectoryListing.h"
#include "platform/LinuxDirectoryCalls.h"
#include "platform/readahead/Listing.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vastrel::platform::readahead {

// A directory to read: queued, being read, read (with its listing or why it
// could not be opened), then taken by the walk.
struct Job {
    enum class State { Queued, Reading, Ready, Taken };
    static constexpr std::size_t NotReady = ~std::size_t(0);

    ~Job();

    JobRef parent;    // null for the top
    std::string name; // within the parent; the path for the top
    std::uint32_t depth = 0;
    // Written under the run's lock; the walk may look without it (a listing
    // is complete once its job reads Ready).
    std::atomic<State> state{State::Queued};
    std::size_t readyAt = NotReady; // its place in the run's `ready`
    static constexpr std::size_t NotStacked = ~std::size_t(0);
    std::size_t stackAt = NotStacked; // its place in the run's `stack`, while queued or read

    // Set by the worker that read it.
    OpenStatus status = OpenStatus::Failed;
    std::string error;     // when not opened
    dircalls::Identity id; // when opened
    DirEntry examined;     // what it is, when it turned out to be no directory
    Listing listing;       // its first chunk, when opened; the walk's once taken
    std::size_t cost = 0;  // bytes counted against the budget until the walk lets go

    // The reading of the chunks after the first (under the run's lock): none
    // left, one queued in the job's place among the others, or being read.
    enum class More { No, Queued, Reading };
    More more = More::No;
    std::vector<Listing> chunks; // read after the first, not yet taken by the walk
    std::int64_t cursor = 0;     // the directory position after the last entry read
    // The last entry read, to find it again when the directory is opened anew
    // (where positions are counted at each open, the cursor alone may point
    // elsewhere): where it began, its name and its inode.
    std::int64_t lastAt = 0;
    std::string lastName;
    std::uint64_t lastInode = 0;
    std::uint64_t entriesRead = 0; // in all its chunks so far
    bool mustSeek = false;         // its descriptor was given up with more to read
    bool abandoned = false;        // the walk let go of it before its end
    bool forgotten = false;        // the walk left a folder above it unentered: never taken

    // Its descriptor, held for opening its subdirectories (under the run's lock).
    int fd = -1;
    std::uint32_t unopened = 0; // subdirectories of its listing no worker has opened yet
    bool inListing = false;     // one of the subdirectories of its parent's listing
    int pins = 0;               // workers using the descriptor now
    bool retriedAlone = false;  // read again for want of a descriptor, no other worker using one
    std::uint64_t lastUse = 0;
};

// The path of `job` (and `leaf` inside it) for a failure's text.
std::string pathOf(const Job &job, std::string_view leaf = {});

} // namespace vastrel::platform::readahead
