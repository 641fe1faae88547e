#pragma once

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
class TopFolders;

// The report's listener on the walk: it follows the folder being read (a
// stack of names, so memory follows the depth, not the size of the tree),
// names every folder that could not be read, for whatever reason, once on
// the error stream and keeps the first of them for the report. Builds no
// tree and counts nothing itself: the run's tally does, and `folders`, when
// given, the folders that leave the most unused space.
class ReportSink final : public analysis::ScanSink {
public:
    // `top` is the folder the report walks; `errors` (may be null) receives
    // one line per folder that could not be read, as they are found;
    // `folders` (may be null) hears each folder's own files and its end.
    ReportSink(std::string top, std::FILE *errors, TopFolders *folders = nullptr);

    void counted(const platform::DirEntry &entry, bool newData) override;
    void notEntered(analysis::NodeId node, analysis::NotEntered why) override;
    void directoryDone(analysis::NodeId node) override;
    void failed(const analysis::WalkFailure &failure) override;

    // The folder being read, raw bytes, from the report's folder down.
    const std::string &currentFolder() const { return m_path; }
    // The first folders that could not be read (see ReportFigures::MaxListed).
    std::vector<UnreadableFolder> &unreadable() { return m_unreadable; }
    // The report's own folder could not be entered: nothing below it was read.
    bool topNotEntered() const { return m_topNotEntered; }

private:
    void leave();

    std::FILE *m_errors;
    TopFolders *m_folders;
    std::string m_path;                 // the folder being read
    std::vector<std::size_t> m_lengths; // m_path's length before each name below the top
    std::vector<UnreadableFolder> m_unreadable;
    bool m_topNotEntered = false;
    bool m_vanishedWhileRead = false; // the folder being read was removed meanwhile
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
    Done,          // the figures are complete, apart from what could not be read
    Interrupted,   // stopped by the user: the figures are partial
    TopNotEntered, // the folder itself could be opened but not entered: nothing was read
};

// Walks the folder `path` with the window's run (one filesystem, no links
// followed, hard links once, unreadable folders counted) and fills `figures`
// for the candidate `clusterSizes` and the volume that holds the folder,
// with the `topCount` folders that leave the most unused space at each
// candidate (none when 0). The folder must have been found readable.
WalkEnd walkFolder(const std::string &path, const std::vector<std::uint64_t> &clusterSizes,
                   WalkServices &services, ReportFigures &figures, std::size_t topCount = 0);

} // namespace vastrel::report
