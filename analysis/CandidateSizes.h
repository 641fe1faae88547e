#pragma once

#include "analysis/ClusterModel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vastrel::analysis {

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

// The unused space of a walk for any list of candidate cluster sizes, exact:
// per candidate, the sum over the entries added of the bytes each leaves
// unused in its last cluster (the same figure as UnusedTotals for the six).
class CandidateTotals {
public:
    // `clusterBytes` holds sizes for which isCandidateSize() is true.
    explicit CandidateTotals(std::vector<std::uint64_t> clusterBytes);

    // Adds the slack of a `size`-byte entry at every candidate.
    void add(std::uint64_t size)
    {
        for (std::size_t i = 0; i < m_sizes.size(); ++i)
            m_unused[i] += slack(size, m_sizes[i]);
    }
    std::size_t count() const { return m_sizes.size(); }
    std::uint64_t clusterBytes(std::size_t i) const { return m_sizes[i]; }
    support::UInt128 unused(std::size_t i) const { return m_unused[i]; }

private:
    std::vector<std::uint64_t> m_sizes;
    std::vector<support::UInt128> m_unused;
};

// How many volumes of 65,536 clusters of `clusterBytes` the capacity `totalMB`
// corresponds to, rounded up: the window's Equivalent Drives for any candidate
// size (equivalentDrives() for its six). `clusterBytes` is a candidate size.
std::int64_t equivalentDrivesAt(std::int64_t totalMB, std::uint64_t clusterBytes);

} // namespace vastrel::analysis
