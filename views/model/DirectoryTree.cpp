/*
 * Builds the directory tree in memory as the walk reports entries. Each addition appends a
 * fixed-size node record, stores the node's name in the pool, appends its id to its parent's child
 * list and then tells the observer. A root or directory gets a child list of its own and keeps
 * that list's number in its payload, while a file keeps its size there. Every reader goes through
 * node(), which checks the id. Every function that takes a directory goes through
 * directoryNumber(), which also refuses files.
 */
#include "views/model/DirectoryTree.h"

#include "support/Failure.h"
#include "views/model/DirectoryTreeObserver.h"

#include <climits>
#include <string>

namespace vastrel::views {

using analysis::NoNode;
using analysis::NotEntered;

DirectoryTree::DirectoryTree()
{
    // List 0 must exist before any root is added: directoryNumber(NoNode) returns 0, and addNode()
    // takes that list for every root.
    m_dirs.emplace_back();
}

DirectoryTree::~DirectoryTree() = default;

void DirectoryTree::clear()
{
    m_nodes.clear();
    m_names.clear();
    m_dirs.clear();
    // Recreated after clearing for the same reason as in the constructor.
    m_dirs.emplace_back();
}

const DirectoryTree::Node &DirectoryTree::node(NodeId id) const
{
    if (id >= m_nodes.size())
        throw support::Failure("The directory tree has no node " + std::to_string(id));
    return m_nodes[id];
}

std::uint32_t DirectoryTree::directoryNumber(NodeId dir) const
{
    if (dir == NoNode)
        return 0;
    const Node &n = node(dir);
    if (static_cast<NodeKind>(n.kind) == NodeKind::File)
        throw support::Failure("The tree node " + std::to_string(dir) + " is not a directory");
    // For a root or directory the payload is the child-list number that addNode() gave it.
    return static_cast<std::uint32_t>(n.payload);
}

DirectoryTree::NodeId DirectoryTree::addNode(NodeId parent, NodeKind kind, std::string_view name,
                                             std::uint64_t payload)
{
    // Done first, so a bad parent or a file parent throws before anything is changed.
    const std::uint32_t dirIndex = directoryNumber(parent);
    // List numbers are capped at UINT32_MAX because directoryNumber() hands them out as 32 bits.
    // The child limit below keeps rows within the int rows that Qt models use.
    if (m_nodes.size() >= NoNode - 1 ||
        (kind != NodeKind::File && m_dirs.size() >= std::size_t{UINT32_MAX}))
        throw support::Failure("The directory tree cannot hold more nodes");
    Dir &dir = m_dirs[dirIndex];
    if (dir.children.size() >= std::size_t{INT_MAX})
        throw support::Failure("The directory has too many entries to show");

    const NodeId id = m_nodes.size();
    if (kind != NodeKind::File) {
        // The new list's number is the list count before it is appended. With lists 0 to 6 made,
        // the new one is 7. This replaces any payload passed in.
        payload = m_dirs.size();
        m_dirs.emplace_back().node = id; // deque: `dir` stays valid
    }
    Node n;
    n.parent = parent;
    // The row is the child count before the push below, so the first child gets row 0.
    n.row = static_cast<std::uint32_t>(dir.children.size());
    n.payload = payload;
    n.name = m_names.add(name);
    n.kind = static_cast<std::uint64_t>(kind);
    n.flags = 0;
    m_nodes.push(n);
    dir.children.push_back(id);
    // Told only after both the node and the child entry are stored, so the observer already sees
    // the new child count.
    if (m_observer)
        m_observer->nodeAdded(id, dirIndex);
    return id;
}

DirectoryTree::NodeId DirectoryTree::addRoot(std::string_view rootPath)
{
    return addNode(NoNode, NodeKind::Root, rootPath, 0);
}

DirectoryTree::NodeId DirectoryTree::addDirectory(NodeId parent, std::string_view name)
{
    return addNode(parent, NodeKind::Directory, name, 0);
}

DirectoryTree::NodeId DirectoryTree::addFile(NodeId parent, std::string_view name,
                                             std::uint64_t size)
{
    return addNode(parent, NodeKind::File, name, size);
}

void DirectoryTree::notEntered(NodeId id, NotEntered why)
{
    if (id == NoNode)
        return;
    // Called only for its check: an unknown node or a file throws here before any flag is written.
    directoryNumber(id);
    // Stored as reason + 1, so that 0 keeps meaning the directory was entered.
    m_nodes[id].flags = static_cast<std::uint64_t>(why) + 1;
    if (m_observer)
        m_observer->nodeMarked(id);
}

void DirectoryTree::failed(const analysis::WalkFailure &failure)
{
    // A folder whose entries could not all be read is marked as one that
    // could not be listed; one not entered is marked by notEntered().
    if (failure.lost == analysis::Lost::Entries && failure.why == NotEntered::Failed &&
        failure.firstOfFolder)
        notEntered(failure.node, NotEntered::Failed);
}

void DirectoryTree::directoryDone(NodeId id)
{
    if (id == NoNode)
        return;
    auto &children = m_dirs[directoryNumber(id)].children;
    // Trims only when there is slack, giving back the room the vector grew into once the directory
    // has all its children.
    if (children.capacity() > children.size())
        children.shrink_to_fit();
}

NodeKind DirectoryTree::kind(NodeId id) const
{
    return static_cast<NodeKind>(node(id).kind);
}

DirectoryTree::NodeId DirectoryTree::parentNode(NodeId id) const
{
    return node(id).parent;
}

std::uint32_t DirectoryTree::row(NodeId id) const
{
    return node(id).row;
}

std::string_view DirectoryTree::nameBytes(NodeId id) const
{
    return m_names.at(node(id).name);
}

std::uint64_t DirectoryTree::fileSize(NodeId id) const
{
    const Node &n = node(id);
    // Root and directory payloads are list numbers, not sizes, so they read as 0.
    return static_cast<NodeKind>(n.kind) == NodeKind::File ? n.payload : 0;
}

std::optional<NotEntered> DirectoryTree::notEnteredReason(NodeId id) const
{
    const auto reason = node(id).flags;
    if (reason == 0)
        return std::nullopt;
    return static_cast<NotEntered>(reason - 1);
}

std::size_t DirectoryTree::memoryBytes() const
{
    std::size_t bytes = m_nodes.memoryBytes() + m_names.memoryBytes();
    for (const Dir &dir : m_dirs)
        bytes += sizeof(Dir) + dir.children.capacity() * sizeof(NodeId);
    return bytes;
}

} // namespace vastrel::views
