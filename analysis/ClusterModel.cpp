/*
 * Backs the six-candidate model. It provides a per-drive table of unused totals with checked
 * indices, and cluster counts and waste for a single size. It also converts a capacity to
 * equivalent drives and to MB, and gives byte-to-MB and share figures. A bad drive or candidate
 * index and a zero cluster size throw support::Failure with a fixed text.
 */
#include "analysis/ClusterModel.h"

#include "support/Failure.h"

namespace vastrel::analysis {

namespace {
[[noreturn]] void outOfRange()
{
    // Every bounds check shares this throw, so all out-of-range accesses give the same message.
    throw support::Failure("Subscript out of range");
}
} // namespace

void UnusedTotals::create(int driveCount)
{
    // A count of 3 makes rows 0 to 3. A negative count leaves only row 0.
    m_rows.assign(std::size_t(driveCount < 0 ? 0 : driveCount) + 1, {});
}

UnusedTotals::Row &UnusedTotals::at(int drive)
{
    // Only the row count is checked, so row 0 is also accepted.
    if (drive < 0 || std::size_t(drive) >= m_rows.size())
        outOfRange();
    return m_rows[std::size_t(drive)];
}

void UnusedTotals::clear(int drive)
{
    at(drive).fill(0);
}

support::UInt128 UnusedTotals::value(int drive, int candidate) const
{
    if (drive < 0 || std::size_t(drive) >= m_rows.size() || candidate < 1 ||
        candidate > ClusterSizes::count)
        outOfRange();
    // Candidates are 1-based, so candidate i is stored in column i − 1.
    return m_rows[std::size_t(drive)][std::size_t(candidate - 1)];
}

std::uint64_t clustersUsed(std::uint64_t size, std::uint64_t clusterBytes)
{
    // The zero test comes before the division, which would otherwise be undefined.
    if (clusterBytes == 0)
        throw support::Failure("Division by zero");
    return size / clusterBytes + (size % clusterBytes > 0 ? 1 : 0);
}

support::UInt128 clusterSpace(std::uint64_t size, std::uint64_t clusterBytes)
{
    return support::UInt128{clustersUsed(size, clusterBytes)} * clusterBytes;
}

std::uint64_t waste(std::uint64_t size, std::uint64_t clusterBytes)
{
    // The difference is below clusterBytes, so it fits in 64 bits. For example, 5000 bytes at 4096
    // gives 8192 − 5000 = 3192.
    return std::uint64_t(clusterSpace(size, clusterBytes) - size);
}

std::int64_t equivalentDrives(std::int64_t totalMB, int candidate)
{
    if (candidate < 1 || candidate > ClusterSizes::count)
        outOfRange();
    // kb × 64 equals the byte size ÷ 16, for example 128 for candidate 1.
    const std::int64_t divisor = std::int64_t{ClusterSizes::kb(candidate)} * 64;
    return totalMB / divisor + (totalMB % divisor > 0 ? 1 : 0);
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
    return clusterBytes > 0 ? int(clusterBytes / 1024) : 0;
}

std::int64_t driveTotalMB(std::int64_t clusterBytes, std::int64_t totalClusters)
{
    // An unknown cluster size or count (0 or negative) gives a capacity of 0.
    if (clusterBytes <= 0 || totalClusters <= 0)
        return 0;
    // Bytes ÷ 1024 ÷ 1000 in integers, so that 4 TB and more stay exact.
    const unsigned __int128 bytes =
        (unsigned __int128)clusterBytes * (unsigned __int128)totalClusters;
    constexpr unsigned divisor = 1024 * 1000;
    const auto quotient = std::int64_t(bytes / divisor);
    // The remainder is below 1,024,000, so doubling it cannot overflow.
    const auto twiceRemainder = 2 * std::uint64_t(bytes % divisor);
    if (twiceRemainder > divisor || (twiceRemainder == divisor && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

} // namespace vastrel::analysis
