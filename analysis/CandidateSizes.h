#pragma once

#include "analysis/ClusterModel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vastrel::analysis {

// A byte figure summed over a whole walk: every size fits 64 bits, their sum
// need not (two sparse files of 2^63 bytes already overflow it).
using ByteSum = unsigned __int128;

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
    ByteSum unused(std::size_t i) const { return m_unused[i]; }

private:
    std::vector<std::uint64_t> m_sizes;
    std::vector<ByteSum> m_unused;
};

// Bytes a `size`-byte file leaves unused in its last cluster of any
// `clusterBytes` above 0, a power of two or not (a volume's own cluster).
constexpr std::uint64_t slackAt(std::uint64_t size, std::uint64_t clusterBytes)
{
    const std::uint64_t rest = size % clusterBytes;
    return rest == 0 ? 0 : clusterBytes - rest;
}

// How many volumes of 65,536 clusters of `clusterBytes` the capacity `totalMB`
// corresponds to, rounded up: the window's Equivalent Drives for any candidate
// size (equivalentDrives() for its six). `clusterBytes` is a candidate size.
std::int64_t equivalentDrivesAt(std::int64_t totalMB, std::uint64_t clusterBytes);

} // namespace vastrel::analysis
