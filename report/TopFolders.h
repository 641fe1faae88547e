#pragma once

#include "report/ReportFigures.h"
#include "support/WideInt.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vastrel::report {

// For each candidate cluster size, the folders whose own files (not those of
// their subfolders) leave the most unused space, kept as the walk leaves
// each folder: a small heap per candidate, so memory follows the length of
// the lists and the depth of the walk, never the size of the tree. Ties go
// to the path that sorts first by its bytes, so the lists do not depend on
// the order in which the disk lists a folder. Folders that leave nothing
// unused are not listed.
class TopFolders {
public:
    // Keeps up to `count` (at least 1) folders for each of `clusterBytes`.
    // The walk's own folder is the one being read at first.
    TopFolders(std::size_t count, std::vector<std::uint64_t> clusterBytes);

    // A subfolder of the folder being read is entered: it is now the one
    // being read.
    void enter();
    // An entry other than a folder was counted in the folder being read;
    // `newData` is false for a further name of a hard-linked file, whose
    // bytes are counted where it was first found.
    void file(std::uint64_t size, bool newData);
    // The folder being read, whose path is `path` (raw bytes), is done: it
    // joins the lists where it ranks, and its parent is the one being read.
    void leave(std::string_view path);

    // The folders kept for the candidate `candidate` (an index into the
    // sizes given), most unused space first.
    std::vector<FolderFigures> largest(std::size_t candidate) const;

private:
    // The figures of one folder being read, on the way down.
    struct Level {
        std::uint64_t files = 0;
        support::UInt128 usedBytes = 0;
        std::vector<support::UInt128> unused; // per candidate
    };

    std::size_t m_count;
    std::vector<std::uint64_t> m_sizes;
    std::vector<Level> m_levels; // the folders being read; m_depth of them are in use
    std::size_t m_depth = 0;
    std::vector<std::vector<FolderFigures>> m_heaps; // per candidate, the weakest on top
};

} // namespace vastrel::report
