#pragma once

#include "support/WideInt.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vastrel::analysis {

// The arithmetic of cluster sizes, in one place. Every function that takes a
// cluster size `clusterBytes` requires it to be above 0; callers that may
// hold an unknown size (0) test for it first.

// The six candidate cluster sizes, 2^i KB for i = 1 to 6 (2 KB to 64 KB).
// Candidates are numbered from 1, as the comparison table's rows are.
struct ClusterSizes {
    static constexpr int count = 6;
    // Size of candidate i in KB: 2, 4, 8, 16, 32, 64.
    static constexpr int kb(int i) { return 1 << i; }
    // Size of candidate i in bytes: 2048 to 65536.
    static constexpr std::int64_t bytes(int i) { return std::int64_t{kb(i)} * 1024; }
};

// The range of candidate cluster sizes a list may hold: 512 bytes to 32 MB.
inline constexpr std::uint64_t MinClusterBytes = 512;
inline constexpr std::uint64_t MaxClusterBytes = std::uint64_t{32} << 20;

// True for a power of two from MinClusterBytes to MaxClusterBytes.
constexpr bool isCandidateSize(std::uint64_t bytes)
{
    return bytes >= MinClusterBytes && bytes <= MaxClusterBytes && (bytes & (bytes - 1)) == 0;
}

// The window's six candidates in bytes, 2 KB to 64 KB, smallest first.
std::vector<std::uint64_t> windowCandidates();

// Clusters of `clusterBytes` a `size`-byte file occupies: a true ceiling, 0 for
// an empty file; it always fits, since a cluster holds at least one byte.
constexpr std::uint64_t clustersUsed(std::uint64_t size, std::uint64_t clusterBytes)
{
    assert(clusterBytes > 0);
    return size / clusterBytes + (size % clusterBytes > 0 ? 1 : 0);
}

// Bytes those clusters hold: clustersUsed × clusterBytes, exact (it can pass
// 2^64 for the largest sizes).
inline support::UInt128 clusterSpace(std::uint64_t size, std::uint64_t clusterBytes)
{
    return support::UInt128{clustersUsed(size, clusterBytes)} * clusterBytes;
}

// Bytes a `size`-byte file leaves unused in its last cluster: clusterSpace −
// size, always below clusterBytes; 0 for empty files and exact multiples.
constexpr std::uint64_t unusedBytes(std::uint64_t size, std::uint64_t clusterBytes)
{
    // Every size a walk adds up is a power of two: a mask then does the
    // division's work, at every entry and candidate.
    assert(clusterBytes > 0);
    if ((clusterBytes & (clusterBytes - 1)) == 0)
        return (0 - size) & (clusterBytes - 1);
    const std::uint64_t rest = size % clusterBytes;
    return rest == 0 ? 0 : clusterBytes - rest;
}

// How many volumes of 65,536 clusters of `clusterBytes` the capacity `totalMB`
// (MB of 1000 KB) corresponds to, rounded up; 0 for a capacity of 0.
// `clusterBytes` is a candidate size (isCandidateSize()).
std::int64_t equivalentDrives(std::int64_t totalMB, std::uint64_t clusterBytes);

// The unused space of a walk for a list of candidate cluster sizes, exact:
// per candidate, the sum over the entries added of unusedBytes(), in 128
// bits, so that no count of sizes up to 2^64 − 1 bytes can overflow it.
class CandidateTotals {
public:
    // `clusterBytes` holds sizes for which isCandidateSize() is true.
    explicit CandidateTotals(std::vector<std::uint64_t> clusterBytes);

    // Adds what a `size`-byte entry leaves unused at every candidate.
    void add(std::uint64_t size)
    {
        for (std::size_t i = 0; i < m_sizes.size(); ++i)
            m_unused[i] += unusedBytes(size, m_sizes[i]);
    }
    std::size_t count() const { return m_sizes.size(); }
    std::uint64_t clusterBytes(std::size_t i) const { return m_sizes[i]; }
    support::UInt128 unused(std::size_t i) const { return m_unused[i]; }

private:
    std::vector<std::uint64_t> m_sizes;
    std::vector<support::UInt128> m_unused;
};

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
