#pragma once

#include "analysis/ClusterArithmetic.h"
#include "platform/Volumes.h"

#include <cstdint>

namespace vastrel::analysis {

// The state of the window's analysis: whether a run is in progress and is to
// stop, the count the progress display shows, the drive the table shows and
// the selected drive's geometry. The main window owns one for its lifetime;
// the run control writes the run's flags and count, the window the rest.
// The figures of each run are the run's result (analysis::RunResult).
class RunState {
public:
    // Entries counted so far by the current run, or by the last one: what the
    // progress display shows.
    std::int64_t fileCount() const { return m_fileCount; }
    void setFileCount(std::int64_t count) { m_fileCount = count; }

    // A run is in progress.
    bool analyzing() const { return m_analyzing; }
    void setAnalyzing(bool on) { m_analyzing = on; }
    // The user confirmed that the run is to stop (or the window is closing);
    // the walk tests it at every counted entry.
    bool stopRequested() const { return m_stopRequested; }
    void setStopRequested(bool on) { m_stopRequested = on; }
    // The flag itself, for the run that tests it.
    const bool &stopFlag() const { return m_stopRequested; }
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
    bool m_analyzing = false;
    bool m_stopRequested = false;
    int m_driveIndex = 0;
    int m_aniFrame = 1;
    platform::Geometry m_driveGeometry;
};

} // namespace vastrel::analysis
