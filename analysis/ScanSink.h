#pragma once

#include "platform/DirectoryListing.h"

#include <cstdint>
#include <string_view>

namespace vastrel::analysis {

// A node of the directory tree, as the sink that made it numbers it.
using NodeId = std::uint32_t;
inline constexpr NodeId NoNode = 0xffffffffu;

// Why the walk did not enter a directory it counted.
enum class NotEntered {
    Denied,         // no permission to list it
    Vanished,       // removed while the walk went on
    OtherDevice,    // another filesystem, a bind mount or a btrfs subvolume begins there
    Failed,         // listing failed for another reason
    Unsearchable,   // its names can be listed, but its entries cannot be examined
    ContainsItself, // the same directory (device and inode) as one the walk is in: entering
                    // it would never end
};

// Receives what a walk finds: the nodes of its tree, the directories it did
// not enter and those it has done with, and every entry it counted. The tree
// model is one sink; the command-line report another; tests record the calls.
// Node additions happen only when the run builds a tree.
class ScanSink {
public:
    virtual ~ScanSink() = default;
    // Adds a directory node named `name` (raw bytes) under `parent`; returns it.
    virtual NodeId addDirectory(NodeId parent, std::string_view name) = 0;
    // Adds a file node with its size in bytes under `parent`; returns it.
    virtual NodeId addFile(NodeId parent, std::string_view name, std::uint64_t size) = 0;
    // The directory of `node` (NoNode when no tree is built) was counted but not
    // entered, or (Vanished) removed while it was read, after the entries read
    // before. Called whether or not a tree is built, so the run can count them.
    virtual void notEntered(NodeId node, NotEntered why) = 0;
    // Every entry of the directory of `node` has been walked (or the walk stopped in it).
    virtual void directoryDone(NodeId node) { (void)node; }
    // An entry was counted, tree or not, before a directory is entered.
    // `newData` is false for a further name of a hard-linked file, whose data
    // the totals already hold.
    virtual void counted(const platform::DirEntry &entry, bool newData)
    {
        (void)entry;
        (void)newData;
    }
};

// The option the scan reads live, at every entry, from the window (tests
// script it).
class ScanControls {
public:
    virtual ~ScanControls() = default;
    // "Interruptible Search" is checked.
    virtual bool interruptible() const = 0;
};

} // namespace vastrel::analysis
