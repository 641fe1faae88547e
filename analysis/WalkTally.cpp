/*
 * Tallies a walk's entries, bytes, unused space, file sizes and failures into one WalkFigures
 * record.
 */
#include "analysis/WalkTally.h"

#include <bit>
#include <utility>

namespace vastrel::analysis {

WalkTally::WalkTally(std::vector<std::uint64_t> clusterBytes)
{
    m_figures.unused = CandidateTotals(std::move(clusterBytes));
}

void WalkTally::counted(const platform::DirEntry &entry, bool newData)
{
    ++m_figures.entries;
    // Further names of a hard-linked file count as entries only.
    if (!newData)
        return;
    m_figures.usedBytes += entry.size;
    m_figures.allocatedBytes += entry.allocated;
    m_figures.unused.add(entry.size);
    if (!entry.isDirectory)
        ++m_figures.fileSizes[std::size_t(std::bit_width(entry.size))];
}

void WalkTally::failed(const WalkFailure &failure)
{
    // Failures that lost nothing count each time; lost folders or entries count once per folder.
    if (failure.lost == Lost::Nothing)
        ++m_figures.otherFailures;
    else if (failure.firstOfFolder)
        ++m_figures.unreadableFolders;
}

} // namespace vastrel::analysis
