#pragma once

#include "analysis/CandidateSizes.h"
#include "analysis/ScanSink.h"
#include "platform/DirectoryListing.h"
#include "platform/Volumes.h"
#include "report/ReportFigures.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace vastrel::report {

class ProgressLine;

// The walk's listener for a report: the sizes and allocated blocks of the
// entries, per candidate and at the volume's own cluster size, the folder
// being read (a stack of names, so memory follows the depth, not the size of
// the tree) and the folders that could not be read. Builds no tree.
class ReportTally final : public analysis::ScanSink {
public:
    // `figures` receives the sums; `errors` (may be null) one line per folder
    // that could not be read, as they are found.
    ReportTally(ReportFigures &figures, const std::vector<std::uint64_t> &clusterSizes,
                std::FILE *errors);

    analysis::NodeId addDirectory(analysis::NodeId, std::string_view) override
    {
        return analysis::NoNode;
    }
    analysis::NodeId addFile(analysis::NodeId, std::string_view, std::uint64_t) override
    {
        return analysis::NoNode;
    }
    void notEntered(analysis::NodeId node, analysis::NotEntered why) override;
    void directoryDone(analysis::NodeId node) override;
    void counted(const platform::DirEntry &entry, bool newData) override;

    // A failure the walk reported (an entry that could not be read): counted
    // and written to the error stream with the folder it happened in.
    void failure(const std::string &text);
    // The folder being read, raw bytes, from the report's folder down.
    const std::string &currentFolder() const { return m_path; }
    // Moves the per-candidate sums into the figures.
    void finish();

private:
    void leave();

    ReportFigures &m_figures;
    analysis::CandidateTotals m_candidates;
    std::FILE *m_errors;
    std::string m_path;                 // the folder being read
    std::vector<std::size_t> m_lengths; // m_path's length before each name below the top
    std::string m_lastFailure;          // said by the walk since the last entry
};

// What the walk reads from the machine; tests put doubles or wrappers here.
struct WalkServices {
    platform::DirectoryListing &listing;
    platform::VolumeSource &volumes;
    // Set (by a signal handler) when the user asks the walk to stop.
    const volatile std::sig_atomic_t &interrupted;
    ProgressLine *progress = nullptr; // the terminal's progress line, when there is one
    std::FILE *errors = nullptr;      // where failures are told as they happen
};

// The geometry of the volume that holds the folder `path` (links in it
// followed, as the walk follows them): the mount with the longest mount point
// above it that still shows there. Zeros when none is found or the request fails.
platform::Geometry volumeGeometry(platform::VolumeSource &volumes, const std::string &path);

enum class WalkEnd {
    Done,        // the figures are complete, apart from what could not be read
    Interrupted, // stopped by the user: the figures are partial
};

// Walks the folder `path` with the window's engine (DirectoryScan: one
// filesystem, no links followed, hard links once, unreadable folders counted)
// and fills `figures` for the candidate `clusterSizes` and the volume that
// holds the folder. The folder must have been found readable.
WalkEnd walkFolder(const std::string &path, const std::vector<std::uint64_t> &clusterSizes,
                   WalkServices &services, ReportFigures &figures);

} // namespace vastrel::report
