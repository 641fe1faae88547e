#pragma once

#include "analysis/ClusterModel.h"
#include "platform/Volumes.h"

#include <cstdint>

namespace vastrel::analysis {

// The state one analysis shares between the run control, the scan, the
// progress display and the table. The main window owns one for its lifetime.
struct RunState {
    std::int64_t FileCount = 0;      // entries counted by the current or last run, "." and ".." not
    support::UInt128 TotalBytes = 0; // their sizes, exact; a hard-linked file's data counted once
    platform::Geometry DriveGeometry; // of the last fixed disk selected; zeros when unknown
    int DriveIndex = 0;               // drive whose totals the last run-end fill showed
    bool Analyzing = false;           // a run is in progress
    bool StopRequested = false;       // the user confirmed that the run is to stop
    bool MakeTree = true;             // the create-tree option, copied when a run starts
    int AniFrame = 1;                 // About animation frame, 1 to 5
    std::int64_t UnreadableDirs = 0;  // directories of the last run that could not be listed
    UnusedTotals Unused;              // per drive index and candidate

    // The selected fixed disk's cluster size, exact, in bytes.
    std::int64_t driveClusterBytes() const { return DriveGeometry.clusterBytes(); }
    // The same in whole KB (0 under 1 KB).
    int driveClusterKB() const { return analysis::driveClusterKB(driveClusterBytes()); }
    // Its capacity in MB of 1000 KB.
    std::int64_t driveTotalMB() const
    {
        return analysis::driveTotalMB(driveClusterBytes(), DriveGeometry.totalClusters);
    }
};

} // namespace vastrel::analysis
