#pragma once

#include "support/WideInt.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vastrel::analysis {

// The six candidate cluster sizes, 2^i KB for i = 1 to 6 (2 KB to 64 KB).
// Candidates are numbered from 1, as the comparison table's rows are.
struct ClusterSizes {
    static constexpr int count = 6;
    // Size of candidate i in KB: 2, 4, 8, 16, 32, 64.
    static constexpr int kb(int i) { return 1 << i; }
    // Size of candidate i in bytes: 2048 to 65536.
    static constexpr std::int64_t bytes(int i) { return std::int64_t{kb(i)} * 1024; }
};

// Bytes a file of `size` leaves unused in its last cluster of `clusterBytes`:
// 0 for empty files and exact multiples. `clusterBytes` must be a power of two.
constexpr std::uint64_t slack(std::uint64_t size, std::uint64_t clusterBytes)
{
    return (0 - size) & (clusterBytes - 1);
}

// Per drive and candidate, the exact sum of the bytes that the files of the
// last run on that drive leave unused in their last cluster, in 128 bits, so
// that no count of sizes up to 2^64 − 1 bytes can overflow it. Drive indices
// are 1-based positions in the drive list; row 0 exists and stays unused.
class UnusedTotals {
public:
    // Makes rows 0 to `driveCount`, all 0.
    void create(int driveCount);
    // Sets the six totals of `drive` to 0. Throws support::Failure when out of range.
    void clear(int drive);
    // Adds the slack of a `size`-byte entry at each candidate. Throws when out of range.
    void add(int drive, std::uint64_t size)
    {
        auto &row = at(drive);
        for (int i = 1; i <= ClusterSizes::count; ++i)
            row[i - 1] += slack(size, std::uint64_t(ClusterSizes::bytes(i)));
    }
    // The total of `drive` at candidate i (1 to 6). Throws when out of range.
    support::UInt128 value(int drive, int candidate) const;
    // N, the highest drive index that has a row.
    int driveCount() const { return int(m_rows.size()) - 1; }

private:
    using Row = std::array<support::UInt128, ClusterSizes::count>;
    Row &at(int drive);

    std::vector<Row> m_rows;
};

// Clusters of `clusterBytes` a `size`-byte file occupies: a true ceiling, 0 for
// an empty file; it always fits, since a cluster holds at least one byte.
// Throws support::Failure ("Division by zero") when clusterBytes is 0.
std::uint64_t clustersUsed(std::uint64_t size, std::uint64_t clusterBytes);

// Bytes those clusters hold: clustersUsed × clusterBytes, exact (it can pass
// 2^64 for the largest sizes). Throws like clustersUsed().
support::UInt128 clusterSpace(std::uint64_t size, std::uint64_t clusterBytes);

// Bytes left empty in the file's last cluster: clusterSpace − size, always
// below clusterBytes. Throws like clustersUsed().
std::uint64_t waste(std::uint64_t size, std::uint64_t clusterBytes);

// How many volumes of 65,536 clusters of candidate i the capacity `totalMB`
// corresponds to: the ceiling of totalMB ÷ (kb(i) × 64). 0 for a capacity of 0.
std::int64_t equivalentDrives(std::int64_t totalMB, int candidate);

// A byte figure in the program's MB: bytes ÷ 1,024,000.
double megabytes(support::UInt128 bytes);

// Share of used space for an unused total, against the exact bytes used (not
// 0): unused ÷ used. The exact figure, not the Space-used box rounded to 0.1
// MB, so that a small drive's share is right.
double shareOfUsed(support::UInt128 unusedBytes, support::UInt128 usedBytes);

// Whole KB of a cluster of `clusterBytes` (remainder dropped; under 1 KB gives 0).
int driveClusterKB(std::int64_t clusterBytes);

// A volume's capacity in MB (1 MB = 1000 KB) from its exact cluster size and
// cluster count, rounded to the nearest integer with halves to the even one.
std::int64_t driveTotalMB(std::int64_t clusterBytes, std::int64_t totalClusters);

} // namespace vastrel::analysis
