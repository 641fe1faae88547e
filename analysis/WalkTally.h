#pragma once

#include "analysis/ClusterArithmetic.h"
#include "analysis/ScanSink.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vastrel::analysis {

// The figures of one walk, exact.
struct WalkFigures {
    // Entries counted, "." and ".." not: files, folders and links.
    std::uint64_t entries = 0;
    // Their sizes; a hard-linked file's data counted once.
    support::UInt128 usedBytes = 0;
    // The blocks the filesystem gave them, a hard-linked file's once.
    support::UInt128 allocatedBytes = 0;
    // Folders of which something could not be counted: not entered for a
    // failure or a lack of permission, removed meanwhile, or with entries that
    // could not be read. Each folder counts once. Mount points are not among them.
    std::uint64_t unreadableFolders = 0;
    // Failures that left the figures whole: a listing that could not be
    // closed, a step of the walk that failed.
    std::uint64_t otherFailures = 0;
    // Per candidate cluster size, the bytes the entries leave unused.
    CandidateTotals unused{{}};
    // Files (every entry but folders, a hard-linked file's data once) by
    // size in steps that double: [0] those of 0 bytes, [k] those of 2^(k-1)
    // to 2^k - 1 bytes.
    std::array<std::uint64_t, 65> fileSizes{};
};

// The counting sink of a walk: entries, bytes, unreadable folders, the
// unused space for any list of candidate cluster sizes and the files by
// size. Builds no tree.
class WalkTally final : public ScanSink {
public:
    // `clusterBytes` holds candidate sizes (isCandidateSize()).
    explicit WalkTally(std::vector<std::uint64_t> clusterBytes);

    // The figures so far; complete once the walk is over.
    const WalkFigures &figures() const { return m_figures; }

    void counted(const platform::DirEntry &entry, bool newData) override;
    void failed(const WalkFailure &failure) override;

private:
    WalkFigures m_figures;
};

} // namespace vastrel::analysis
