#pragma once

#include "analysis/RunState.h"
#include "analysis/ScanSink.h"
#include "platform/DirectoryListing.h"
#include "platform/ErrorHandler.h"
#include "platform/EventPump.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vastrel::analysis {

// The walk of one volume (subGetDir): depth-first, pre-order, in listing
// order, nothing sorted. For every counted entry it adds to the count, the
// bytes and the unused totals of the drive, tells the sink (counted()),
// yields, and hands tree nodes to the sink. It keeps its own stack of open
// directories instead of calling itself, so any depth fits in a fixed stack
// of the program.
//
// Per directory (a call of subGetDir): yield; open the directory; then for
// each entry the listing returns: after the first, one yield when
// Interruptible Search is on; "." and ".." skipped; the stop test (before
// counting, so the count is exactly the entries whose sizes were read); count,
// size, unused totals; yield; a directory gets its node and is walked at once,
// a file gets its node; yield. Then close. So a counted entry costs two yields, each
// listed entry after a directory's first one a third when interruptible, and
// each directory walked (or tried) one more.
//
// The data of a file with several hard links counts once in TotalBytes and the
// unused totals (by device and inode); every link is still counted and gets its
// node. A directory that cannot be listed (denied, vanished, its entries not
// examinable) is counted, not entered, reported to the sink and counted as
// unreadable, without a box; a mount point likewise, but not as unreadable.
// So is a directory that is one of those the walk is in already (the same
// device and inode), with its own reason: it would contain itself.
// A directory removed while it is being listed keeps what was counted of it and
// is reported and counted the same way. An entry that vanishes before its size
// is read is skipped without a word. Any other failure of the disk shows one
// critical box titled "subGetDir", at most one per directory for its entries
// (and its closing) and one for subdirectories that cannot be opened, however
// often it repeats; the walk goes on with the next step. A sink or option call
// that throws, or a drive without totals, shows one such box each.
//
// A listing that reads ahead on threads of its own may not yet have read a
// directory when the walk comes to it: the walk then waits for it with the
// event loop running when due (a stalled disk leaves a live window), and a
// stop seen meanwhile ends the walk as a stop at that directory's first entry
// would: nothing of it is counted. The waits are not yields.
class DirectoryScan {
public:
    // All references must outlive the scan. `state` supplies makeTree() and
    // stopRequested() and receives the counts; `controls` the live option.
    DirectoryScan(platform::DirectoryListing &listing, platform::EventPump &pump,
                  platform::Dialogs &dialogs, const ScanControls &controls, ScanSink &sink,
                  RunState &state);

    // Walks the directory at `rootPath` (a mount point) and everything below it
    // on the same volume, adding to the unused totals of drive `drive`.
    // `rootNode` is the tree's root node, or NoNode when no tree is built;
    // nodes are added only when makeTree() is on and the parent has a node.
    // Adds to the counters of `state` without clearing them first. Returns
    // early, leaving the totals of the entries read, when stopRequested() is
    // seen at a counted entry.
    void run(const std::string &rootPath, NodeId rootNode, int drive);

private:
    struct LinkKey {
        std::uint64_t device;
        std::uint64_t inode;
        bool operator==(const LinkKey &) const = default;
    };
    struct LinkHash {
        std::size_t operator()(const LinkKey &key) const
        {
            std::uint64_t h = key.inode * 0x9e3779b97f4a7c15ull ^ key.device;
            return std::size_t(h ^ (h >> 29));
        }
    };

    // A directory being walked: what a call of subGetDir holds.
    struct Level {
        platform::DirHandle dir;
        NodeId node;
        LinkKey id;                 // the directory's device and inode; inode 0 when unknown
        bool tree;                  // its entries get nodes
        bool first = true;          // no entry listed yet
        bool reported = false;      // a box about its entries or its closing was shown
        bool childReported = false; // a box about a subdirectory that could not be opened was shown
    };

    bool enter(platform::DirHandle parent, std::string_view name, NodeId node);
    bool awaitListing(platform::DirHandle parent, std::string_view name);
    void walk();
    void leave();
    // Adds the entry's data to the totals; false when a hard link's data was already there.
    bool addData(const platform::DirEntry &entry);
    NodeId addNode(NodeId parent, const platform::DirEntry &entry);
    void notEntered(NodeId node, const platform::OpenResult &opened);
    void report(bool Level::*once, const std::string &error);
    void yield();

    platform::DirectoryListing &m_listing;
    platform::EventPump &m_pump;
    const ScanControls &m_controls;
    ScanSink &m_sink;
    RunState &m_state;
    platform::ErrorHandler m_errors;
    std::string m_rootPath;
    int m_drive = 0;
    bool m_makeTree = false;
    std::unordered_set<LinkKey, LinkHash> m_linkedFiles;
    std::unordered_set<LinkKey, LinkHash> m_ancestors; // the directories of m_levels
    std::vector<Level> m_levels;                       // the open directories, the top first
};

} // namespace vastrel::analysis
