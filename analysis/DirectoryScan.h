#pragma once

#include "analysis/RunState.h"
#include "analysis/ScanSink.h"
#include "platform/DirectoryListing.h"
#include "platform/EventPump.h"
#include "platform/ErrorHandler.h"

#include <string>

namespace vastrel::analysis {

// The recursive walk of one volume (subGetDir): depth-first, pre-order, in
// listing order. For every counted entry it adds to FileCount, TotalBytes and
// the unused totals of the drive, yields, and hands tree nodes to the sink.
class DirectoryScan {
public:
    DirectoryScan(platform::DirectoryListing &listing, platform::EventPump &pump,
                  platform::Dialogs &dialogs, const ScanControls &controls, ScanSink &sink,
                  RunState &state);

    // Walks the directory at `rootPath` (a mount point) and everything below it
    // on the same volume; `rootNode` is the tree's root node, or NoNode.
    void run(const std::string &rootPath, NodeId rootNode);
};

} // namespace vastrel::analysis
