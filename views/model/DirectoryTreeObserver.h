#pragma once

#include "analysis/ScanSink.h"

#include <cstdint>

namespace vastrel::views {

// Follows the changes of a DirectoryTree as they happen, for what shows it.
class DirectoryTreeObserver {
public:
    using NodeId = analysis::NodeId;

    virtual ~DirectoryTreeObserver() = default;
    // `node` was added as the last child of the child list numbered `dir`
    // (see DirectoryTree::directoryNumber()).
    virtual void nodeAdded(NodeId node, std::uint32_t dir) = 0;
    // Directory `node` was marked as not entered, or marked anew.
    virtual void nodeMarked(NodeId node) = 0;
};

} // namespace vastrel::views
