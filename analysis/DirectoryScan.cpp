#include "analysis/DirectoryScan.h"

#include <exception>

namespace vastrel::analysis {

using platform::DirEntry;
using platform::DirHandle;
using platform::OpenResult;
using platform::OpenStatus;
using platform::ReadStatus;

using platform::isDotOrDotDot;

DirectoryScan::DirectoryScan(platform::DirectoryListing &listing, platform::EventPump &pump,
                             const ScanControls &controls, ScanSink *tree,
                             std::vector<ScanSink *> listeners, const bool &stopRequested)
    : m_listing(listing), m_pump(pump), m_controls(controls), m_tree(tree),
      m_stopRequested(stopRequested)
{
    if (m_tree)
        m_sinks.push_back(m_tree);
    for (ScanSink *sink : listeners)
        if (sink)
            m_sinks.push_back(sink);
}

void DirectoryScan::run(const std::string &rootPath, NodeId rootNode)
{
    m_rootPath = rootPath;
    m_makeTree = m_tree && rootNode != NoNode;
    m_linkedFiles.clear();
    m_ancestors.clear();
    m_listing.beginWalk(rootPath);
    yield();
    if (!awaitListing(DirHandle{}, {})) {
        // Stopped while the disk was slow: nothing of it was read.
        toSinks([&](ScanSink &sink) { sink.directoryDone(rootNode); });
    } else if (enter(m_listing.openRoot(m_rootPath), rootNode)) {
        walk();
    }
    m_listing.endWalk();
}

void DirectoryScan::tell(const WalkFailure &failure)
{
    for (ScanSink *sink : m_sinks) {
        // A sink that cannot take a failure has nobody left to tell.
        try {
            sink->failed(failure);
        } catch (...) {
        }
    }
}

template <class Step> void DirectoryScan::guarded(Step &&step)
{
    try {
        std::forward<Step>(step)();
    } catch (const std::exception &error) {
        tell({.error = error.what(), .firstOfFolder = false});
    } catch (...) {
        tell({.error = "Application-defined or object-defined error", .firstOfFolder = false});
    }
}

template <class Step> void DirectoryScan::toSinks(Step &&step)
{
    for (ScanSink *sink : m_sinks)
        guarded([&] { step(*sink); });
}

void DirectoryScan::yield()
{
    guarded([this] { m_pump.yield(); });
}

// Opens the directory entry just read, `entry`, before it is counted: an
// entry listed as a directory that is none is then counted as what it is
// (`entry` rewritten). `entry.name` lies in the listing, which the open may
// refill: it is taken from `m_childName` from here on. Stopped while the
// disk was slow: `stopped` is set, nothing is opened.
OpenResult DirectoryScan::openChild(DirHandle parent, DirEntry &entry, bool &stopped)
{
    m_childName.assign(entry.name);
    entry.name = m_childName;
    OpenResult opened;
    stopped = !awaitListing(parent, m_childName);
    if (!stopped)
        opened = m_listing.open(parent, m_childName);
    if (opened.status == OpenStatus::NotDirectory) {
        entry = opened.entry;
        entry.name = m_childName;
    }
    return opened;
}

// The start of a directory, opened already (or tried): true when it was
// opened and is now the top of the stack.
bool DirectoryScan::enter(const OpenResult &opened, NodeId node)
{
    if (opened.status != OpenStatus::Opened) {
        notEntered(node, opened);
        return false;
    }
    const LinkKey id{opened.device, opened.inode};
    if (id.inode != 0 && !m_ancestors.insert(id).second) {
        // It is one of the directories the walk is in: it holds itself.
        std::string error;
        m_listing.close(opened.handle, error);
        notEntered(node, NotEntered::ContainsItself, {});
        return false;
    }
    m_levels.push_back({opened.handle, node, id, m_makeTree && node != NoNode});
    return true;
}

// Waits until the listing can open the directory without waiting for the
// disk, with the window kept alive meanwhile; false when a stop came first.
// A listing read on this thread is always ready at once.
bool DirectoryScan::awaitListing(DirHandle parent, std::string_view name)
{
    while (!m_listing.ready(parent, name, m_pump.nsUntilPass())) {
        guarded([this] { m_pump.passWhileWaiting(); });
        if (m_stopRequested)
            return false;
    }
    return true;
}

// Waits until the listing has the next entries of `dir` read, with the
// window kept alive meanwhile; false when a stop came first.
bool DirectoryScan::awaitEntries(DirHandle dir)
{
    while (!m_listing.readable(dir, m_pump.nsUntilPass())) {
        guarded([this] { m_pump.passWhileWaiting(); });
        if (m_stopRequested)
            return false;
    }
    return true;
}

// The entry loop of every open directory, the innermost first. A directory
// entry that is entered becomes the top; its closing yield comes when it is
// left.
void DirectoryScan::walk()
{
    DirEntry entry;
    std::string error;
    while (!m_levels.empty()) {
        const ReadStatus status = m_listing.read(m_levels.back().dir, entry, error);
        if (status == ReadStatus::Pending) {
            if (!awaitEntries(m_levels.back().dir))
                leave(); // stopped while the disk was slow, as at an entry
            continue;
        }
        if (status == ReadStatus::End) {
            leave();
            continue;
        }
        if (status == ReadStatus::Vanished) {
            entriesFailed(Lost::Entries, NotEntered::Vanished, {});
            const NodeId node = m_levels.back().node;
            toSinks([&](ScanSink &sink) { sink.notEntered(node, NotEntered::Vanished); });
            leave();
            continue;
        }
        if (!m_levels.back().first) {
            bool interruptible = false;
            guarded([&] { interruptible = m_controls.interruptible(); });
            if (interruptible)
                yield();
        }
        m_levels.back().first = false;
        if (status == ReadStatus::Skipped)
            continue;
        if (status == ReadStatus::Failed) {
            entriesFailed(Lost::Entries, NotEntered::Failed, error);
            continue;
        }
        if (isDotOrDotDot(entry.name))
            continue;
        if (m_stopRequested) {
            leave();
            continue;
        }

        const Level here = m_levels.back();
        OpenResult child;
        bool stopped = false;
        if (entry.isDirectory)
            child = openChild(here.dir, entry, stopped);
        const bool data = newData(entry);
        toSinks([&](ScanSink &sink) { sink.counted(entry, data); });
        yield();
        if (entry.isDirectory) {
            const NodeId node = here.tree ? addNode(here.node, entry) : NoNode;
            yield();
            if (stopped) {
                // Nothing of it was read, as when the stop is seen at its
                // first entry.
                toSinks([&](ScanSink &sink) { sink.directoryDone(node); });
            } else if (enter(child, node)) {
                continue;
            }
        } else if (here.tree) {
            addNode(here.node, entry);
        }
        yield();
    }
}

// The end of a directory: close it, tell the sinks, and yield where the
// caller's entry ends.
void DirectoryScan::leave()
{
    std::string error;
    if (!m_listing.close(m_levels.back().dir, error))
        entriesFailed(Lost::Nothing, NotEntered::Failed, error);
    const NodeId done = m_levels.back().node;
    m_ancestors.erase(m_levels.back().id);
    m_levels.pop_back();
    if (m_levels.empty()) {
        // The walk is over: its memory goes before the listing ends, which
        // may then give back to the system what the walk's depth took.
        std::vector<Level>().swap(m_levels);
        std::unordered_set<LinkKey, LinkHash>().swap(m_linkedFiles);
        std::unordered_set<LinkKey, LinkHash>().swap(m_ancestors);
    }
    toSinks([&](ScanSink &sink) { sink.directoryDone(done); });
    if (!m_levels.empty())
        yield();
}

void DirectoryScan::entriesFailed(Lost lost, NotEntered why, const std::string &error)
{
    Level &here = m_levels.back();
    WalkFailure failure{.node = here.node, .error = error, .lost = lost, .why = why};
    failure.firstOfFolder = !here.told;
    here.told = true;
    if (why == NotEntered::Failed) {
        failure.repeated = here.reported;
        here.reported = true;
    }
    tell(failure);
}

bool DirectoryScan::newData(const DirEntry &entry)
{
    // Further names of a hard-linked file add no data of their own.
    return entry.isDirectory || entry.links <= 1 ||
           m_linkedFiles.insert(LinkKey{entry.device, entry.inode}).second;
}

NodeId DirectoryScan::addNode(NodeId parent, const DirEntry &entry)
{
    NodeId node = NoNode;
    guarded([&] {
        node = entry.isDirectory ? m_tree->addDirectory(parent, entry.name)
                                 : m_tree->addFile(parent, entry.name, entry.size);
    });
    return node;
}

void DirectoryScan::notEntered(NodeId node, const OpenResult &opened)
{
    NotEntered why = NotEntered::Failed;
    switch (opened.status) {
    case OpenStatus::Denied:
        why = NotEntered::Denied;
        break;
    case OpenStatus::Vanished:
        why = NotEntered::Vanished;
        break;
    case OpenStatus::OtherDevice:
        why = NotEntered::OtherDevice;
        break;
    case OpenStatus::Unsearchable:
        why = NotEntered::Unsearchable;
        break;
    case OpenStatus::Opened:
    case OpenStatus::NotDirectory:
    case OpenStatus::Failed:
        break;
    }
    notEntered(node, why, opened.error);
}

// Tells the sinks of a directory counted and not entered: a failure first,
// unless it is a mount point. `error` is the system's text for Failed.
void DirectoryScan::notEntered(NodeId node, NotEntered why, const std::string &error)
{
    if (why != NotEntered::OtherDevice) {
        WalkFailure failure{.node = node, .lost = Lost::Folder, .why = why};
        if (why == NotEntered::Failed) {
            failure.error = error;
            // A failure that repeats for every subfolder (no descriptors
            // left) is one kind per parent.
            if (!m_levels.empty()) {
                failure.repeated = m_levels.back().childReported;
                m_levels.back().childReported = true;
            }
        }
        tell(failure);
    }
    toSinks([&](ScanSink &sink) { sink.notEntered(node, why); });
}

} // namespace vastrel::analysis
