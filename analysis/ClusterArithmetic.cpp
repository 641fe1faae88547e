/*
 * Holds the out-of-line cluster arithmetic. It builds the candidate list and checks a
 * CandidateTotals list. It divides a capacity into equivalent drives, turns byte totals into MB
 * and shares, and derives a volume's KB and MB from its cluster size and count.
 */
#include "analysis/ClusterArithmetic.h"

#include <algorithm>
#include <utility>

namespace vastrel::analysis {

std::vector<std::uint64_t> windowCandidates()
{
    std::vector<std::uint64_t> sizes;
    for (int i = 1; i <= ClusterSizes::count; ++i)
        sizes.push_back(std::uint64_t(ClusterSizes::bytes(i)));
    return sizes;
}

std::int64_t equivalentDrives(std::int64_t totalMB, std::uint64_t clusterBytes)
{
    assert(isCandidateSize(clusterBytes));
    // 65,536 clusters in units of 1,024 KB: the cluster size ÷ 16 (128 for 2 KB).
    const auto divisor = std::int64_t(clusterBytes / 16);
    // At 4 KB the divisor is 256: 1000 MB gives 3 with 232 left over, rounded up to 4.
    return totalMB / divisor + (totalMB % divisor > 0 ? 1 : 0);
}

CandidateTotals::CandidateTotals(std::vector<std::uint64_t> clusterBytes)
    : m_sizes(std::move(clusterBytes)), m_unused(m_sizes.size(), 0)
{
    assert(std::all_of(m_sizes.begin(), m_sizes.end(), isCandidateSize));
}

double megabytes(support::UInt128 bytes)
{
    return double(bytes) / 1024000.0;
}

double shareOfUsed(support::UInt128 unusedBytes, support::UInt128 usedBytes)
{
    return double(unusedBytes) / double(usedBytes);
}

int driveClusterKB(std::int64_t clusterBytes)
{
    // 4096 gives 4 and 512 gives 0.
    return clusterBytes > 0 ? int(clusterBytes / 1024) : 0;
}

std::int64_t driveTotalMB(std::int64_t clusterBytes, std::int64_t totalClusters)
{
    if (clusterBytes <= 0 || totalClusters <= 0)
        return 0;
    // Bytes ÷ 1024 ÷ 1000 in integers, so that 4 TB and more stay exact.
    const unsigned __int128 bytes =
        (unsigned __int128)clusterBytes * (unsigned __int128)totalClusters;
    constexpr unsigned divisor = 1024 * 1000;
    const auto quotient = std::int64_t(bytes / divisor);
    const auto twiceRemainder = 2 * std::uint64_t(bytes % divisor);
    // Halves go to the even quotient. 512-byte clusters × 3000 is 1,536,000 bytes: quotient 1,
    // twice the remainder equals the divisor, and 1 is odd, so the result is 2.
    if (twiceRemainder > divisor || (twiceRemainder == divisor && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

} // namespace vastrel::analysis
