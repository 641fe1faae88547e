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

// What a failure of the walk left out of its figures.
enum class Lost {
    Folder,  // a folder that was not entered: nothing below it is counted
    Entries, // an entry of the folder being read, or the rest of its entries
    Nothing, // nothing: a listing could not be closed, or a step of the walk failed
};

// One failure the walk met, told to its sinks as it happens. The walk shows
// nothing: each face decides what to make of it.
struct WalkFailure {
    // The folder concerned as the tree numbers it (NoNode without a tree, or
    // for a failing step of the walk): for Lost::Folder the folder not
    // entered, for the others the folder being read.
    NodeId node = NoNode;
    // The system's text, then after ": " the path of the folder or entry
    // concerned ("Bad message: /data/d077"); a failing step's own text, or
    // empty for an expected reason (see why).
    std::string_view error{};
    Lost lost = Lost::Nothing;
    // For Lost::Folder, why it was not entered; for Lost::Entries, Vanished
    // when the folder was removed while it was read, else Failed.
    NotEntered why = NotEntered::Failed;
    // The first failure told of this folder: a count of folders adds it here.
    bool firstOfFolder = true;
    // The same kind of failure came from the same folder before: a failing
    // disk repeats one on every entry of a folder, or for every subfolder
    // that cannot be opened.
    bool repeated = false;

    // A reason the walk expects on any disk (no permission, a folder removed
    // meanwhile): told as a value, not a fault of the disk or the program.
    bool expected() const { return why != NotEntered::Failed && lost != Lost::Nothing; }
};

// Receives what a walk finds: the nodes of its tree, the directories it did
// not enter and those it has done with, every entry it counted and every
// failure. The directory tree is one sink; the tally of a run another; the window
// and the command-line report each listen for failures; tests record the calls.
// Node additions go only to the sink that builds the run's tree.
class ScanSink {
public:
    virtual ~ScanSink() = default;
    // Adds a directory node named `name` (raw bytes) under `parent`; returns it.
    virtual NodeId addDirectory(NodeId parent, std::string_view name)
    {
        (void)parent;
        (void)name;
        return NoNode;
    }
    // Adds a file node with its size in bytes under `parent`; returns it.
    virtual NodeId addFile(NodeId parent, std::string_view name, std::uint64_t size)
    {
        (void)parent;
        (void)name;
        (void)size;
        return NoNode;
    }
    // The directory of `node` (NoNode when no tree is built) was counted but not
    // entered, or (Vanished) removed while it was read, after the entries read
    // before. Called whether or not a tree is built; a failure among these is
    // told to failed() first.
    virtual void notEntered(NodeId node, NotEntered why)
    {
        (void)node;
        (void)why;
    }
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
    // A failure, as it happens; `failure.error` is valid during the call only.
    virtual void failed(const WalkFailure &failure) { (void)failure; }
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
