#pragma once

#include "platform/DirectoryListing.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vastrel::platform::readahead {

struct Job;
using JobRef = std::shared_ptr<Job>;

// The head of one entry in a listing's records; the name's bytes follow it,
// then padding to a multiple of 8 bytes.
struct ItemHead {
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    std::uint64_t allocated = 0;
    std::uint32_t links = 1;
    std::uint32_t nameLength = 0;
    std::uint32_t extra = 0; // a subdirectory's job, or a failed entry's text, by index
    std::uint8_t status = 0; // a ReadStatus: Entry, Skipped or Failed
    std::uint8_t isDirectory = 0;
    std::uint16_t unused = 0;
};
static_assert(sizeof(ItemHead) == 48);

inline constexpr std::uint32_t NoExtra = 0xffffffffu;

inline std::size_t itemBytes(std::size_t nameLength)
{
    return (sizeof(ItemHead) + nameLength + 7) & ~std::size_t(7);
}

// A chunk of a directory's entries, as one fill of the read buffer brings
// them, in the order the filesystem lists them ("." and ".." included); the
// last chunk says how the reading ended. A directory is handed to the walk
// chunk by chunk, so that a huge or endless one takes no more memory than
// the budget allows.
struct Listing {
    std::unique_ptr<char[]> records;     // ItemHead and name, one after the other
    std::size_t size = 0;                // bytes of records
    std::size_t capacity = 0;            // bytes `records` was made with
    std::vector<JobRef> children;        // the subdirectories' jobs, in order
    std::vector<std::string> errors;     // texts of the entries that failed
    bool last = true;                    // the directory ends with this chunk
    ReadStatus ending = ReadStatus::End; // End, Failed (with endingError) or Vanished
    std::string endingError;
    std::size_t cost = 0; // bytes counted against the budget until the walk takes it
};

// Moves `listing` into `dropped`, let go of once the run's lock is: within
// the room made for it beforehand, so that nothing is allocated under the
// lock; without room (no memory to make it) it is let go of here.
inline void drop(Listing &listing, std::vector<Listing> &dropped)
{
    if (dropped.size() < dropped.capacity())
        dropped.push_back(std::move(listing));
    else
        listing = {};
}

} // namespace vastrel::platform::readahead
