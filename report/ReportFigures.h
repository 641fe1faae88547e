#pragma once

#include "support/WideInt.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vastrel::report {

// A folder the walk could not read, or not in full.
struct UnreadableFolder {
    std::string path;   // raw bytes, from the folder the report was asked for
    std::string reason; // the system's words ("Permission denied")
};

// A folder's own files (not those of its subfolders) at one candidate size.
struct FolderFigures {
    std::string path;                 // raw bytes, from the folder the report was asked for
    std::uint64_t files = 0;          // its entries other than folders: files and links
    support::UInt128 usedBytes = 0;   // their sizes, a hard-linked file's where first found
    support::UInt128 unusedBytes = 0; // left unused in their last clusters
};

// One row of the comparison table.
struct CandidateFigures {
    std::uint64_t clusterBytes = 0;
    std::int64_t equivalentDrives = 0; // of the volume holding the folder
    support::UInt128 unusedBytes = 0;  // left unused in the files' last clusters
};

// Everything a report shows of one walk.
struct ReportFigures {
    std::string path;                       // the folder as asked for, raw bytes
    std::uint64_t volumeClusterBytes = 0;   // the volume's own cluster size; 0 when unknown
    std::int64_t volumeTotalMB = 0;         // its capacity in MB of 1000 KB
    std::uint64_t entries = 0;              // every entry counted, folders and links included
    support::UInt128 usedBytes = 0;         // their sizes, a hard-linked file's data once
    support::UInt128 allocatedBytes = 0;    // blocks the files hold on disk now, hard links once
    support::UInt128 volumeUnusedBytes = 0; // unused in last clusters of the volume's size
    std::vector<CandidateFigures> candidates;
    // Files by size in steps that double: [0] those of 0 bytes, [k] those
    // of 2^(k-1) to 2^k - 1 bytes; a hard-linked file's data once.
    std::array<std::uint64_t, 65> fileSizes{};
    std::size_t topCount = 0; // --top: the folders listed per candidate at most; 0 lists none
    // With --top, for each candidate (in the order of `candidates`), the
    // folders whose own files leave the most unused space there, the most first.
    std::vector<std::vector<FolderFigures>> topFolders;
    std::uint64_t unreadableCount = 0;        // folders that could not be read, or not in full
    std::vector<UnreadableFolder> unreadable; // the first of them (see MaxListed)
    std::uint64_t readErrors = 0; // other failures, which left the figures whole: a folder
                                  // that could not be closed

    // How many unreadable folders the report names; all are counted.
    static constexpr std::size_t MaxListed = 100;

    // What the model says the files take at the volume's own cluster size:
    // the space used plus its unused space there.
    support::UInt128 modelBytes() const { return usedBytes + volumeUnusedBytes; }
    // True when the walk was complete: nothing was left unread.
    bool complete() const { return unreadableCount == 0 && readErrors == 0; }
};

} // namespace vastrel::report
