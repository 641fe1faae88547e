#pragma once

#include "analysis/ClusterModel.h"
#include "platform/Volumes.h"

#include <cstdint>

namespace vastrel::analysis {

// The state one analysis shares between the run control, the walk, the
// progress display and the table. The main window owns one for its lifetime:
// the run control and the walk write it, the window mostly reads it.
class RunState {
public:
    // Entries counted by the current or last run, "." and ".." not.
    std::int64_t fileCount() const { return m_fileCount; }
    // Their sizes, exact; a hard-linked file's data counted once.
    support::UInt128 totalBytes() const { return m_totalBytes; }
    // Directories of the current or last run that could not be listed.
    std::int64_t unreadableDirs() const { return m_unreadableDirs; }
    // Per drive index and candidate, the bytes the last run on that drive
    // left unused in last clusters.
    const UnusedTotals &unused() const { return m_unused; }
    UnusedTotals &unused() { return m_unused; }

    // The walk's counting: one more entry, its bytes, one more directory
    // that could not be listed.
    void countEntry() { ++m_fileCount; }
    void addBytes(std::uint64_t size) { m_totalBytes += size; }
    void countUnreadable() { ++m_unreadableDirs; }
    // Sets the count, the bytes and the unreadable directories to 0, as a
    // run does when it starts (the unused totals are cleared per drive).
    void clearCounts();
    // Sets the entry count, as the progress display will show it.
    void setFileCount(std::int64_t count) { m_fileCount = count; }

    // A run is in progress.
    bool analyzing() const { return m_analyzing; }
    void setAnalyzing(bool on) { m_analyzing = on; }
    // The user confirmed that the run is to stop (or the window is closing);
    // the walk tests it at every counted entry.
    bool stopRequested() const { return m_stopRequested; }
    void setStopRequested(bool on) { m_stopRequested = on; }
    // The create-tree option, copied when a run starts.
    bool makeTree() const { return m_makeTree; }
    void setMakeTree(bool on) { m_makeTree = on; }
    // The drive whose totals the last run-end fill showed.
    int driveIndex() const { return m_driveIndex; }
    void setDriveIndex(int drive) { m_driveIndex = drive; }
    // The About animation frame, 1 to 5.
    int aniFrame() const { return m_aniFrame; }
    void setAniFrame(int frame) { m_aniFrame = frame; }

    // The geometry of the last fixed disk selected; zeros when unknown.
    const platform::Geometry &driveGeometry() const { return m_driveGeometry; }
    void setDriveGeometry(const platform::Geometry &geometry) { m_driveGeometry = geometry; }
    // Its cluster size, exact, in bytes.
    std::int64_t driveClusterBytes() const { return m_driveGeometry.clusterBytes(); }
    // The same in whole KB (0 under 1 KB).
    int driveClusterKB() const { return analysis::driveClusterKB(driveClusterBytes()); }
    // Its capacity in MB of 1000 KB.
    std::int64_t driveTotalMB() const
    {
        return analysis::driveTotalMB(driveClusterBytes(), m_driveGeometry.totalClusters);
    }

private:
    std::int64_t m_fileCount = 0;
    support::UInt128 m_totalBytes = 0;
    std::int64_t m_unreadableDirs = 0;
    UnusedTotals m_unused;
    bool m_analyzing = false;
    bool m_stopRequested = false;
    bool m_makeTree = true;
    int m_driveIndex = 0;
    int m_aniFrame = 1;
    platform::Geometry m_driveGeometry;
};

inline void RunState::clearCounts()
{
    m_fileCount = 0;
    m_totalBytes = 0;
    m_unreadableDirs = 0;
}

} // namespace vastrel::analysis
