#pragma once

#include "analysis/ScanSink.h"

#include <QModelIndex>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace vastrel::views {

class DirectoryTreeModel;

// The rows a tree view shows of a DirectoryTreeModel, top to bottom: the
// top-level nodes and every published node whose ancestors are all open.
//
// Kept up to date piece by piece (rows that arrive, a directory opened or
// closed) rather than listed again, so that following a walk of a million
// open nodes costs about the rows that change. Which directories are open is
// the view's to say, through the function given. Each listed node's depth is
// kept with it, so whether a node is listed and how deep it lies cost O(1)
// however deep the tree (a chain of 20,000 folders is no slower).
class ShownRows {
public:
    using NodeId = analysis::NodeId;
    // True when the view shows the directory at the index open.
    using IsOpen = std::function<bool(const QModelIndex &)>;

    explicit ShownRows(IsOpen isOpen);

    // The model whose nodes are listed (not owned; nullptr for none). Clears.
    void setModel(const DirectoryTreeModel *model);
    // Forgets every row (before a reset of the model, say).
    void clear();
    // Lists the rows again from the model and the open directories.
    void rebuild();

    // Number of rows.
    int size() const { return static_cast<int>(m_rows.size()); }
    // The node at `row` (0 <= row < size()).
    NodeId at(int row) const { return m_rows[row]; }
    // The model index of the node at `row`; invalid outside the rows.
    QModelIndex indexAt(int row) const;
    // The row of `node`, or -1 when it is not listed. Looks near the last
    // row found, then from `screenTop` on for `screenRows` rows, then from
    // the end back (where a walk adds its rows) through the whole list.
    int rowOf(NodeId node, int screenTop = 0, int screenRows = 0) const;
    // True when `node` is listed: published with every directory above it open.
    bool shown(NodeId node) const { return node < m_levels.size() && m_levels[node] != 0; }
    // Number of ancestors of `node` (0 for a top-level node).
    int depthOf(NodeId node) const;

    // Nodes listed since the last call (some may have left the list again),
    // for a view that measures new rows; the list starts empty again.
    std::vector<NodeId> takeListed() { return std::exchange(m_listed, {}); }
    // True when rows left the list since the last call.
    bool takeUnlisted() { return std::exchange(m_unlisted, false); }

    // Updates after a change. Each returns false when the list no longer
    // matches the model (rows changed without word): then rebuild().
    // Rows `start`..`end` were published under `parent`.
    bool rowsInserted(const QModelIndex &parent, int start, int end);
    // The directory `dir` was opened / closed.
    bool opened(const QModelIndex &dir);
    bool closed(const QModelIndex &dir);

private:
    // Appends the rows listed below an open `dir` (NoNode: the top level)
    // whose depth is `depth`: its children and, under each open child, that
    // child's rows. Records the depth of each.
    void collectBelow(NodeId dir, int depth, std::vector<NodeId> &rows);
    // Inserts `rows` at `at`, all of them recorded by collectBelow().
    void insertRows(int at, const std::vector<NodeId> &rows);
    void setLevel(NodeId node, int depth);
    // The last row within `node`'s branch (`node` itself when it lists
    // none); `assumeOpen` treats `node` as open.
    NodeId lastIn(NodeId node, bool assumeOpen) const;

    IsOpen m_isOpen;
    const DirectoryTreeModel *m_model = nullptr;
    // A deque grows at its end without moving what it holds, so a million
    // rows never need one long copy.
    std::deque<NodeId> m_rows;
    // Per node: 0 when it is not listed, else its depth + 1.
    std::vector<std::uint32_t> m_levels;
    std::vector<NodeId> m_listed; // listed since takeListed()
    bool m_unlisted = false;      // rows left since takeUnlisted()
    mutable int m_lastHit = 0;    // where rowOf() found its last node
};

} // namespace vastrel::views
