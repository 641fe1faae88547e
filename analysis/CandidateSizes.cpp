/*
 * Builds the window's candidate list, checks any other list against the allowed sizes, and
 * converts a capacity into equivalent drives by ceiling division.
 */
#include "analysis/CandidateSizes.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace vastrel::analysis {

std::vector<std::uint64_t> windowCandidates()
{
    std::vector<std::uint64_t> sizes;
    // Candidates are numbered from 1, so the loop includes count.
    for (int i = 1; i <= ClusterSizes::count; ++i)
        sizes.push_back(std::uint64_t(ClusterSizes::bytes(i)));
    return sizes;
}

CandidateTotals::CandidateTotals(std::vector<std::uint64_t> clusterBytes)
    : m_sizes(std::move(clusterBytes)), m_unused(m_sizes.size(), 0)
{
    // The check runs only in builds with assertions on.
    assert(std::all_of(m_sizes.begin(), m_sizes.end(), isCandidateSize));
}

std::int64_t equivalentDrivesAt(std::int64_t totalMB, std::uint64_t clusterBytes)
{
    assert(isCandidateSize(clusterBytes));
    // 65,536 clusters in units of 1,024 KB: the cluster size ÷ 16 (128 for 2 KB).
    const auto divisor = std::int64_t(clusterBytes / 16);
    // Ceiling division: for 300 MB at 2 KB, 300 / 128 = 2 with 44 left over, giving 3.
    return totalMB / divisor + (totalMB % divisor > 0 ? 1 : 0);
}

} // namespace vastrel::analysis
