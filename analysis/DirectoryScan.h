#pragma once

#include "analysis/ScanSink.h"
#include "platform/DirectoryListing.h"
#include "platform/EventPump.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vastrel::analysis {

// The walk of one volume: depth-first, pre-order, in listing
// order, nothing sorted. For every counted entry it tells its sinks
// (counted()), yields, and hands tree nodes to the sink that builds the tree.
// It keeps its own stack of open directories instead of calling itself, so
// any depth fits in a fixed stack of the program.
//
// The top: yield; open it. Then for each entry the listing returns: after
// the first, one yield when Interruptible Search is on; "." and ".." skipped;
// the stop test (before counting, so the count is exactly the entries whose
// sizes were read); a directory is opened (so that an entry listed as a
// directory that turns out to be none is counted as what it is); counted();
// yield; a directory gets its node, yield, and is walked at once, a file gets
// its node; yield. Then close. So a counted entry costs two yields, each
// listed entry after a directory's first one a third when interruptible, and
// each directory walked (or tried) one more.
//
// A file with several hard links is told as new data once (by device and
// inode); every link is still counted and gets its node. The walk shows
// nothing: every failure is told to the sinks as a WalkFailure, and the walk
// goes on with its next step. A directory that cannot be listed (denied,
// vanished, its entries not examinable, or failing) is counted, not entered
// and told to notEntered(); a mount point likewise, but it is no failure. So
// is a directory that is one of those the walk is in already (the same device
// and inode), with its own reason: it would contain itself. A directory
// removed while it is being listed keeps what was counted of it.
// An entry that vanishes before its size is read is skipped without a word.
// A sink or option call that throws is told as a failure that lost nothing.
//
// A listing that reads ahead on threads of its own may not yet have read a
// directory, or the next entries of one, when the walk comes to it: the walk
// then waits for it with the event loop running when due (a stalled disk
// leaves a live window), and a stop seen meanwhile ends the walk as a stop at
// the next entry would: nothing more of that directory is counted. The waits
// are not yields.
class DirectoryScan {
public:
    // All references must outlive the scan. `tree` (may be null) numbers the
    // nodes of the tree; it and every sink of `listeners` hear every other
    // step, the tree first. `stopRequested` is tested at every counted entry;
    // `controls` supplies the live option.
    DirectoryScan(platform::DirectoryListing &listing, platform::EventPump &pump,
                  const ScanControls &controls, ScanSink *tree, std::vector<ScanSink *> listeners,
                  const bool &stopRequested);

    // Walks the directory at `rootPath` (a mount point) and everything below it
    // on the same volume. `rootNode` is the tree's root node, or NoNode when
    // no tree is built; nodes are added only below it. Returns early, after
    // the entries read, when a stop is requested.
    void run(const std::string &rootPath, NodeId rootNode);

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

    // A directory being walked.
    struct Level {
        platform::DirHandle dir;
        NodeId node;
        LinkKey id;                 // the directory's device and inode; inode 0 when unknown
        bool tree;                  // its entries get nodes
        bool first = true;          // no entry listed yet
        bool told = false;          // a failure of this folder itself was told
        bool reported = false;      // a failure of its entries or its closing was told
        bool childReported = false; // a subdirectory that failed to open was told
    };

    platform::OpenResult openChild(platform::DirHandle parent, platform::DirEntry &entry,
                                   bool &stopped);
    bool enter(const platform::OpenResult &opened, NodeId node);
    bool awaitListing(platform::DirHandle parent, std::string_view name);
    bool awaitEntries(platform::DirHandle dir);
    void walk();
    void leave();
    // Whether the entry brings data not counted yet: false for a further
    // name of a hard-linked file.
    bool newData(const platform::DirEntry &entry);
    NodeId addNode(NodeId parent, const platform::DirEntry &entry);
    void notEntered(NodeId node, const platform::OpenResult &opened);
    void notEntered(NodeId node, NotEntered why, const std::string &error);
    // Tells a failure of the top directory's entries or its closing.
    void entriesFailed(Lost lost, NotEntered why, const std::string &error);
    void tell(const WalkFailure &failure);
    // Runs `step` for every sink, the tree first; a sink that throws is told
    // as a failure and the others still hear the step.
    template <class Step> void toSinks(Step &&step);
    // Runs one step of the walk; a throw is told as a failure.
    template <class Step> void guarded(Step &&step);
    void yield();

    platform::DirectoryListing &m_listing;
    platform::EventPump &m_pump;
    const ScanControls &m_controls;
    ScanSink *m_tree;
    std::vector<ScanSink *> m_sinks; // the tree (when there is one), then the listeners
    const bool &m_stopRequested;
    std::string m_rootPath;
    std::string m_childName; // the directory entry being opened
    bool m_makeTree = false;
    std::unordered_set<LinkKey, LinkHash> m_linkedFiles;
    std::unordered_set<LinkKey, LinkHash> m_ancestors; // the directories of m_levels
    std::vector<Level> m_levels;                       // the open directories, the top first
};

} // namespace vastrel::analysis
