#include "analysis/DirectoryScan.h"

namespace vastrel::analysis {

using platform::DirEntry;
using platform::DirHandle;
using platform::OpenResult;
using platform::OpenStatus;
using platform::ReadStatus;

namespace {
bool isDotOrDotDot(std::string_view name)
{
    return (name.size() == 1 && name[0] == '.') ||
           (name.size() == 2 && name[0] == '.' && name[1] == '.');
}

QString text(const std::string &error)
{
    return QString::fromUtf8(error.data(), qsizetype(error.size()));
}
} // namespace

DirectoryScan::DirectoryScan(platform::DirectoryListing &listing, platform::EventPump &pump,
                             platform::Dialogs &dialogs, const ScanControls &controls,
                             ScanSink &sink, RunState &state)
    : m_listing(listing), m_pump(pump), m_controls(controls), m_sink(sink), m_state(state),
      m_errors(dialogs, QStringLiteral("subGetDir"))
{
}

void DirectoryScan::run(const std::string &rootPath, NodeId rootNode)
{
    m_rootPath = rootPath;
    m_makeTree = m_state.MakeTree;
    m_linkedFiles.clear();
    subGetDir(DirHandle{}, {}, rootNode);
    std::unordered_set<LinkKey, LinkHash>().swap(m_linkedFiles);
}

void DirectoryScan::yield()
{
    m_errors.step([this] { m_pump.yield(); });
}

void DirectoryScan::subGetDir(DirHandle parent, std::string_view name, NodeId node)
{
    yield();
    int drive = 0;
    m_errors.step([&] { drive = m_controls.driveIndex(); });

    // `name` lies in the parent's listing buffer, which stays put until the
    // parent reads on, after this call.
    const OpenResult opened =
        parent.valid() ? m_listing.open(parent, name) : m_listing.openRoot(m_rootPath);
    if (opened.status != OpenStatus::Opened) {
        notEntered(node, opened);
        return;
    }
    const DirHandle dir = opened.handle;
    const bool tree = m_makeTree && node != NoNode;

    DirEntry entry;
    std::string error;
    bool first = true;
    for (;;) {
        const ReadStatus status = m_listing.read(dir, entry, error);
        if (status == ReadStatus::End)
            break;
        if (!first) {
            bool interruptible = false;
            m_errors.step([&] { interruptible = m_controls.interruptible(); });
            if (interruptible)
                yield();
        }
        first = false;
        if (status == ReadStatus::Skipped)
            continue;
        if (status == ReadStatus::Failed) {
            m_errors.report(text(error));
            continue;
        }
        if (isDotOrDotDot(entry.name))
            continue;
        if (m_state.StopRequested)
            break;

        ++m_state.FileCount;
        const bool newData = addData(drive, entry);
        m_errors.step([&] { m_sink.counted(entry, newData); });
        yield();
        if (entry.isDirectory) {
            subGetDir(dir, entry.name, tree ? addNode(node, entry) : NoNode);
        } else if (tree) {
            addNode(node, entry);
        }
        yield();
    }

    if (!m_listing.close(dir, error))
        m_errors.report(text(error));
    m_errors.step([&] { m_sink.directoryDone(node); });
}

bool DirectoryScan::addData(int drive, const DirEntry &entry)
{
    // Further names of a hard-linked file add no data of their own.
    if (!entry.isDirectory && entry.links > 1 &&
        !m_linkedFiles.insert(LinkKey{entry.device, entry.inode}).second)
        return false;
    m_state.TotalBytes += std::int64_t(entry.size);
    m_errors.step([&] { m_state.Unused.add(drive, entry.size); });
    return true;
}

NodeId DirectoryScan::addNode(NodeId parent, const DirEntry &entry)
{
    NodeId node = NoNode;
    const bool added = m_errors.step([&] {
        node = entry.isDirectory ? m_sink.addDirectory(parent, entry.name)
                                 : m_sink.addFile(parent, entry.name, entry.size);
    });
    if (!added)
        return NoNode;
    bool expand = false;
    m_errors.step([&] { expand = m_controls.autoExpand(); });
    if (expand)
        m_errors.step([&] { m_sink.makeVisible(node); });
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
    case OpenStatus::Opened:
    case OpenStatus::Failed:
        m_errors.report(text(opened.error));
        break;
    }
    if (why != NotEntered::OtherDevice)
        ++m_state.UnreadableDirs;
    m_errors.step([&] { m_sink.notEntered(node, why); });
}

} // namespace vastrel::analysis
