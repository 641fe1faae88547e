#pragma once

#include "analysis/ScanSink.h"
#include "views/model/ChunkedStorage.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace vastrel::views {

class DirectoryTreeObserver;

// What a node of the directory tree stands for.
enum class NodeKind {
    Root,      // the drive's top directory
    Directory, // a directory met by the walk
    File,      // any other entry
};

// The directory tree of one run as the walk builds it: a sink of the walk
// that keeps every node it is told of, and nothing else. It shows nothing;
// DirectoryTreeModel presents it to the views.
//
// Built for millions of nodes: nodes are 24-byte plain records in chunked
// storage, numbered in the order they are added, and names stay raw bytes in
// a shared pool. Each root and directory has a child list, numbered in the
// order the lists are made (0 is the list of roots), and each node knows its
// place in its parent's list, so going up or down a level costs O(1).
//
// Functions that take a node throw support::Failure for a node the tree does
// not hold; those that take a directory, for a file too.
class DirectoryTree : public analysis::ScanSink {
public:
    using NodeId = analysis::NodeId;

    DirectoryTree();
    ~DirectoryTree() override;
    DirectoryTree(const DirectoryTree &) = delete;
    DirectoryTree &operator=(const DirectoryTree &) = delete;

    // The one told of every node added and every mark (nullptr for none;
    // not owned).
    void setObserver(DirectoryTreeObserver *observer) { m_observer = observer; }

    // Removes every node.
    void clear();
    // Adds a top-level root node named `rootPath` (a drive root such as "C:\",
    // in UTF-8).
    NodeId addRoot(std::string_view rootPath);

    // ScanSink: the walk's steps. Additions throw support::Failure for a
    // parent that is not a directory of this tree or when the tree is full.
    NodeId addDirectory(NodeId parent, std::string_view name) override;
    NodeId addFile(NodeId parent, std::string_view name, std::uint64_t size) override;
    // Marks the directory node (ignored for NoNode).
    void notEntered(NodeId node, analysis::NotEntered why) override;
    // Marks a directory whose entries could not all be read as notEntered()
    // does for one that could not be listed.
    void failed(const analysis::WalkFailure &failure) override;
    // Trims the directory's child list to its size.
    void directoryDone(NodeId node) override;

    // Every node held (the roots included).
    std::uint32_t nodeCount() const { return m_nodes.size(); }
    NodeKind kind(NodeId node) const;
    // The node holding `node`, or NoNode for a root.
    NodeId parentNode(NodeId node) const;
    // The node's place among its parent's children (among the roots for a root).
    std::uint32_t row(NodeId node) const;
    // The name's raw bytes as the walk read them; the root path for a root.
    std::string_view nameBytes(NodeId node) const;
    // A file's size in bytes; 0 for a root or a directory.
    std::uint64_t fileSize(NodeId node) const;
    // Why the walk did not enter this directory, or nothing.
    std::optional<analysis::NotEntered> notEnteredReason(NodeId node) const;

    // The number of the child list of a root or directory; 0 for NoNode
    // (the list of roots).
    std::uint32_t directoryNumber(NodeId dir) const;
    // Number of child lists made, the list of roots included.
    std::uint32_t directoryCount() const { return static_cast<std::uint32_t>(m_dirs.size()); }
    // The root or directory whose child list is `dir`; NoNode for 0.
    NodeId directoryNode(std::uint32_t dir) const { return m_dirs[dir].node; }
    // Number of children in list `dir`, and the child at `row` of it.
    std::uint32_t childCount(std::uint32_t dir) const
    {
        return static_cast<std::uint32_t>(m_dirs[dir].children.size());
    }
    NodeId child(std::uint32_t dir, std::uint32_t row) const { return m_dirs[dir].children[row]; }

    // Bytes held by the tree's storage (nodes, names, child lists), for
    // measuring the cost of a node.
    std::size_t memoryBytes() const;

private:
    // 24 bytes: no pointers, no strings.
    struct Node {
        NodeId parent;         // NoNode for a root
        std::uint32_t row;     // position among the parent's children
        std::uint64_t payload; // file: size in bytes; root, directory: its child list
        std::uint64_t name : 48;
        std::uint64_t kind : 2;
        std::uint64_t flags : 14; // 0 when entered, else 1 + NotEntered
    };
    static_assert(sizeof(Node) == 24);
    // The children of a root or directory.
    struct Dir {
        std::vector<NodeId> children;
        NodeId node = analysis::NoNode; // NoNode for the list of roots
    };

    NodeId addNode(NodeId parent, NodeKind kind, std::string_view name, std::uint64_t payload);
    const Node &node(NodeId id) const;

    DirectoryTreeObserver *m_observer = nullptr;
    ChunkedVector<Node, 16> m_nodes;
    NamePool m_names;
    std::deque<Dir> m_dirs; // m_dirs[0]: the roots
};

} // namespace vastrel::views
