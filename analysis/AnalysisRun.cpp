/*
 * Runs one walk of a folder and returns its figures. A tally made for the run is the first sink,
 * so it hears each step after the tree and before the face's listeners. live() points at that
 * tally only while the walk is in progress.
 */
#include "analysis/AnalysisRun.h"

#include "analysis/DirectoryScan.h"

#include <utility>

namespace vastrel::analysis {

AnalysisRun::AnalysisRun(platform::DirectoryListing &listing, platform::EventPump &pump,
                         const ScanControls &controls, const bool &stopRequested)
    : m_listing(listing), m_pump(pump), m_controls(controls), m_stopRequested(stopRequested)
{
}

RunResult AnalysisRun::run(const std::string &rootPath, std::vector<std::uint64_t> clusterBytes,
                           ScanSink *tree, NodeId rootNode,
                           const std::vector<ScanSink *> &listeners)
{
    // The tally takes ownership of the candidate list and keeps the run's totals for those sizes.
    WalkTally tally(std::move(clusterBytes));
    std::vector<ScanSink *> sinks{&tally};
    sinks.insert(sinks.end(), listeners.begin(), listeners.end());
    DirectoryScan scan(m_listing, m_pump, m_controls, tree, std::move(sinks), m_stopRequested);

    // The destructor of this guard sets m_live back to null on every way out of run(), a throw
    // included, so live() never points at the tally once it is gone.
    struct LiveFigures {
        const WalkFigures *&live;
        ~LiveFigures() { live = nullptr; }
    } shown{m_live};
    m_live = &tally.figures();
    // Without a tree, NoNode is passed so that DirectoryScan adds no nodes whatever rootNode
    // holds.
    scan.run(rootPath, tree ? rootNode : NoNode);
    // The flag is read after the walk, so a stop set at any point during the walk is reported.
    return {tally.figures(), m_stopRequested};
}

} // namespace vastrel::analysis
