// The directory tree on its own, as the walk fills it: no model, no view.

#include "views/model/DirectoryTree.h"

#include "support/Failure.h"
#include "views/model/DirectoryTreeObserver.h"

#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

using vastrel::analysis::NodeId;
using vastrel::analysis::NoNode;
using vastrel::analysis::NotEntered;
using vastrel::views::DirectoryTree;
using vastrel::views::DirectoryTreeObserver;
using vastrel::views::NodeKind;

namespace {

// Records what the tree tells its observer.
struct Recorder : DirectoryTreeObserver {
    std::vector<std::pair<NodeId, std::uint32_t>> added;
    std::vector<NodeId> marked;
    void nodeAdded(NodeId node, std::uint32_t dir) override { added.emplace_back(node, dir); }
    void nodeMarked(NodeId node) override { marked.push_back(node); }
};

} // namespace

// Nodes are numbered as added, each in its parent's child list at its row;
// the lists are numbered as their directories come, and the observer hears
// of every node with the list it joined and of every mark.
TEST(DirectoryTree, KeepsNodesChildListsAndMarks)
{
    DirectoryTree tree;
    Recorder recorder;
    tree.setObserver(&recorder);
    const NodeId root = tree.addRoot("C:\\");
    const NodeId docs = tree.addDirectory(root, "DOCS");
    const NodeId top = tree.addFile(root, "TOP.TXT", 10);
    const NodeId report = tree.addFile(docs, std::string_view("RE\0PORT", 7), 5000);
    tree.notEntered(docs, NotEntered::Denied);
    tree.notEntered(NoNode, NotEntered::Denied); // no tree built: ignored
    tree.directoryDone(docs);

    EXPECT_EQ(tree.nodeCount(), 4u);
    EXPECT_EQ(tree.directoryCount(), 3u); // the roots, C:\ and DOCS
    struct Case {
        NodeId node;
        NodeKind kind;
        NodeId parent;
        std::uint32_t row;
        std::uint64_t size;
    } const cases[] = {
        {root, NodeKind::Root, NoNode, 0, 0},
        {docs, NodeKind::Directory, root, 0, 0},
        {top, NodeKind::File, root, 1, 10},
        {report, NodeKind::File, docs, 0, 5000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tree.kind(c.node), c.kind) << c.node;
        EXPECT_EQ(tree.parentNode(c.node), c.parent) << c.node;
        EXPECT_EQ(tree.row(c.node), c.row) << c.node;
        EXPECT_EQ(tree.fileSize(c.node), c.size) << c.node;
        const std::uint32_t list = tree.directoryNumber(c.parent);
        EXPECT_EQ(tree.child(list, c.row), c.node) << c.node;
        EXPECT_EQ(tree.directoryNode(list), c.parent) << c.node;
    }
    EXPECT_EQ(tree.nameBytes(report), std::string_view("RE\0PORT", 7));
    EXPECT_EQ(tree.childCount(tree.directoryNumber(root)), 2u);
    EXPECT_EQ(tree.notEnteredReason(docs), NotEntered::Denied);
    EXPECT_EQ(tree.notEnteredReason(root), std::nullopt);

    const std::vector<std::pair<NodeId, std::uint32_t>> added{
        {root, 0}, {docs, 1}, {top, 1}, {report, 2}};
    EXPECT_EQ(recorder.added, added);
    EXPECT_EQ(recorder.marked, std::vector<NodeId>{docs});

    tree.clear();
    EXPECT_EQ(tree.nodeCount(), 0u);
    EXPECT_EQ(tree.directoryCount(), 1u);
}

// Adding under a file or an unknown node, or asking for an unknown node,
// fails and leaves the tree as it was.
TEST(DirectoryTree, AdditionsToABadParentFail)
{
    DirectoryTree tree;
    const NodeId root = tree.addRoot("C:\\");
    const NodeId file = tree.addFile(root, "A", 1);
    EXPECT_THROW(tree.addFile(file, "B", 1), vastrel::support::Failure);
    EXPECT_THROW(tree.addDirectory(42, "B"), vastrel::support::Failure);
    EXPECT_THROW(tree.notEntered(file, NotEntered::Denied), vastrel::support::Failure);
    EXPECT_THROW((void)tree.kind(42), vastrel::support::Failure);
    EXPECT_EQ(tree.nodeCount(), 2u);
}
