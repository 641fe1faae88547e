#include "analysis/DirectoryScan.h"

#include "support/DisplayName.h"

namespace vastrel::analysis {

using platform::DirEntry;
using platform::DirHandle;
using platform::OpenResult;
using platform::OpenStatus;
using platform::ReadStatus;

using platform::isDotOrDotDot;

namespace {
// A failure's description as its box shows it: the system's text, then
// after ": " the path of the folder or file concerned, shown as every name
// is (control characters made visible, set apart from the program's text
// where it could reorder it). The bytes of the disk are decoded losslessly.
QString text(const std::string &error)
{
    const std::string_view whole(error);
    const auto colon = whole.find(": ");
    if (colon == std::string_view::npos)
        return support::displayName(whole);
    return support::displayName(whole.substr(0, colon)) + QStringLiteral(": ") +
           support::shownName(whole.substr(colon + 2));
}
} // namespace

DirectoryScan::DirectoryScan(platform::DirectoryListing &listing, platform::EventPump &pump,
                             platform::Dialogs &dialogs, const ScanControls &controls,
                             ScanSink &sink, RunState &state)
    : m_listing(listing), m_pump(pump), m_controls(controls), m_sink(sink), m_state(state),
      m_errors(dialogs, QStringLiteral("subGetDir"))
{
}

void DirectoryScan::run(const std::string &rootPath, NodeId rootNode, int drive)
{
    m_rootPath = rootPath;
    m_drive = drive;
    m_makeTree = m_state.makeTree();
    m_linkedFiles.clear();
    m_ancestors.clear();
    m_listing.beginWalk(rootPath);
    if (enter(DirHandle{}, {}, rootNode))
        walk();
    m_listing.endWalk();
}

void DirectoryScan::yield()
{
    m_errors.step([this] { m_pump.yield(); });
}

// The start of a call of subGetDir: yield, open the directory. True when it
// was opened and is now the top of the stack.
bool DirectoryScan::enter(DirHandle parent, std::string_view name, NodeId node)
{
    yield();

    // `name` lies in the parent's listing, valid up to and through this call.
    if (!awaitListing(parent, name)) {
        // Stopped while the disk was slow: nothing of it was read, as when
        // the stop is seen at its first entry.
        m_errors.step([&] { m_sink.directoryDone(node); });
        return false;
    }
    const OpenResult opened =
        parent.valid() ? m_listing.open(parent, name) : m_listing.openRoot(m_rootPath);
    if (opened.status != OpenStatus::Opened) {
        notEntered(node, opened);
        return false;
    }
    const LinkKey id{opened.device, opened.inode};
    if (id.inode != 0 && !m_ancestors.insert(id).second) {
        // It is one of the directories the walk is in: it holds itself.
        std::string error;
        m_listing.close(opened.handle, error);
        m_state.countUnreadable();
        m_errors.step([&] { m_sink.notEntered(node, NotEntered::ContainsItself); });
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
        m_errors.step([this] { m_pump.passWhileWaiting(); });
        if (m_state.stopRequested())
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
        if (status == ReadStatus::End) {
            leave();
            continue;
        }
        if (status == ReadStatus::Vanished) {
            m_state.countUnreadable();
            m_errors.step([&] { m_sink.notEntered(m_levels.back().node, NotEntered::Vanished); });
            leave();
            continue;
        }
        if (!m_levels.back().first) {
            bool interruptible = false;
            m_errors.step([&] { interruptible = m_controls.interruptible(); });
            if (interruptible)
                yield();
        }
        m_levels.back().first = false;
        if (status == ReadStatus::Skipped)
            continue;
        if (status == ReadStatus::Failed) {
            report(&Level::reported, error);
            continue;
        }
        if (isDotOrDotDot(entry.name))
            continue;
        if (m_state.stopRequested()) {
            leave();
            continue;
        }

        const Level here = m_levels.back();
        m_state.countEntry();
        const bool newData = addData(entry);
        m_errors.step([&] { m_sink.counted(entry, newData); });
        yield();
        if (entry.isDirectory) {
            if (enter(here.dir, entry.name, here.tree ? addNode(here.node, entry) : NoNode))
                continue;
        } else if (here.tree) {
            addNode(here.node, entry);
        }
        yield();
    }
}

// The end of a call of subGetDir: close the directory, tell the sink, and
// yield where the caller's entry ends.
void DirectoryScan::leave()
{
    const Level done = m_levels.back();
    m_levels.pop_back();
    m_ancestors.erase(done.id);
    if (m_levels.empty()) {
        // The walk is over: its memory goes before the listing ends, which
        // may then give back to the system what the walk's depth took.
        std::vector<Level>().swap(m_levels);
        std::unordered_set<LinkKey, LinkHash>().swap(m_linkedFiles);
        std::unordered_set<LinkKey, LinkHash>().swap(m_ancestors);
    }
    std::string error;
    if (!m_listing.close(done.dir, error) && !done.reported)
        m_errors.report(text(error)); // unless its entries showed a box already
    m_errors.step([&] { m_sink.directoryDone(done.node); });
    if (!m_levels.empty())
        yield();
}

// Shows `error` in a box, unless the top directory has shown one of its kind
// already (a failure that repeats on every entry of a folder).
void DirectoryScan::report(bool Level::*once, const std::string &error)
{
    if (!m_levels.empty()) {
        if (m_levels.back().*once)
            return;
        m_levels.back().*once = true;
    }
    m_errors.report(text(error));
}

bool DirectoryScan::addData(const DirEntry &entry)
{
    // Further names of a hard-linked file add no data of their own.
    if (!entry.isDirectory && entry.links > 1 &&
        !m_linkedFiles.insert(LinkKey{entry.device, entry.inode}).second)
        return false;
    m_state.addBytes(entry.size);
    m_errors.step([&] { m_state.unused().add(m_drive, entry.size); });
    return true;
}

NodeId DirectoryScan::addNode(NodeId parent, const DirEntry &entry)
{
    NodeId node = NoNode;
    m_errors.step([&] {
        node = entry.isDirectory ? m_sink.addDirectory(parent, entry.name)
                                 : m_sink.addFile(parent, entry.name, entry.size);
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
    case OpenStatus::Failed:
        report(&Level::childReported, opened.error);
        break;
    }
    if (why != NotEntered::OtherDevice)
        m_state.countUnreadable();
    m_errors.step([&] { m_sink.notEntered(node, why); });
}

} // namespace vastrel::analysis
