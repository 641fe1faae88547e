#pragma once

#include "analysis/ScanSink.h"
#include "analysis/WalkTally.h"
#include "platform/DirectoryListing.h"
#include "platform/EventPump.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vastrel::analysis {

// What one run found.
struct RunResult {
    WalkFigures figures;
    bool stopped = false; // stopped on request: the figures are those of the entries read
};

// One analysis run, the same for the window and the command line: it walks a
// folder with DirectoryScan, fans every step out to the tree (when one is
// built), a tally of its own and the face's listeners, and returns what it
// found as a value. It shows nothing; the faces decide what to make of the
// failures their listeners hear.
class AnalysisRun {
public:
    // All references must outlive the run. `stopRequested` is tested at every
    // counted entry: whoever sets it (a confirmed stop, Ctrl+C) stops the walk.
    AnalysisRun(platform::DirectoryListing &listing, platform::EventPump &pump,
                const ScanControls &controls, const bool &stopRequested);

    // Walks the folder `rootPath` and everything below it on its volume,
    // with the unused totals for the candidate sizes `clusterBytes`. `tree`
    // (may be null) builds the tree below its node `rootNode` (NoNode: no
    // tree); `listeners` hear every step after the tree.
    RunResult run(const std::string &rootPath, std::vector<std::uint64_t> clusterBytes,
                  ScanSink *tree, NodeId rootNode, const std::vector<ScanSink *> &listeners);

    // The figures of the run in progress so far, for a progress display;
    // null between runs.
    const WalkFigures *live() const { return m_live; }

private:
    platform::DirectoryListing &m_listing;
    platform::EventPump &m_pump;
    const ScanControls &m_controls;
    const bool &m_stopRequested;
    const WalkFigures *m_live = nullptr;
};

} // namespace vastrel::analysis
