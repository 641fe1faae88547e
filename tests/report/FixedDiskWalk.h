#pragma once

#include "platform/ThreadedDirectoryListing.h"
#include "report/ReportWalk.h"
#include "tests/doubles/FakeVolumes.h"
#include "tests/doubles/Listings.h"

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace vastrel::tests {

// Walks the real folder `path` as `--report` does, on a volume of 4 KB
// clusters that holds every path, with the listing without workers and no
// stop, keeping the `top` folders that leave the most unused space.
inline report::WalkEnd walkOnFixedDisk(const std::string &path,
                                       const std::vector<std::uint64_t> &clusterSizes,
                                       std::size_t top, report::ReportFigures &figures)
{
    static volatile std::sig_atomic_t never = 0;
    platform::ThreadedDirectoryListing listing(singleThreaded());
    FakeVolumes volume;
    volume.add("/dev/fixed", "/", "ext4").geometry = {8, 512, 0, 262144};
    report::WalkServices services{listing, volume, never};
    return report::walkFolder(path, clusterSizes, services, figures, top);
}

} // namespace vastrel::tests
