/*
 * Keeps the top-to-bottom list of rows a tree view shows, and patches it in place as the model
 * publishes rows and directories open or close. rebuild() lists everything through collectBelow().
 * rowsInserted(), opened() and closed() splice in or cut out only the branch concerned, and find
 * its place with rowOf() and lastIn(). Each path that adds rows sets their m_levels entry, and
 * closed() zeroes it for the rows it removes. When a place cannot be found, the update returns
 * false and the caller is expected to rebuild().
 */
#include "views/model/ShownRows.h"

#include "views/model/DirectoryTreeModel.h"

#include <algorithm>
#include <utility>

namespace vastrel::views {

using analysis::NoNode;

ShownRows::ShownRows(IsOpen isOpen) : m_isOpen(std::move(isOpen)) {}

void ShownRows::setModel(const DirectoryTreeModel *model)
{
    m_model = model;
    clear();
}

void ShownRows::clear()
{
    // Stays true if already set, and becomes true when rows existed, so takeUnlisted() reports the
    // rows dropped here.
    m_unlisted = m_unlisted || !m_rows.empty();
    m_rows.clear();
    m_levels.clear();
    m_listed.clear();
    m_lastHit = 0;
}

void ShownRows::rebuild()
{
    clear();
    if (!m_model)
        return;
    std::vector<NodeId> rows;
    collectBelow(NoNode, 0, rows);
    insertRows(0, rows);
}

QModelIndex ShownRows::indexAt(int row) const
{
    if (!m_model || row < 0 || row >= size())
        return {};
    return m_model->indexOf(m_rows[row]);
}

int ShownRows::rowOf(NodeId node, int screenTop, int screenRows) const
{
    if (!shown(node))
        return -1;
    const int count = size();
    // Scans the half-open window [from, to) clamped to the list, so a window past either end only
    // shrinks; with screenRows 0 the screen pass finds nothing.
    const auto look = [&](int from, int to) {
        from = std::clamp(from, 0, count);
        to = std::clamp(to, 0, count);
        for (int i = from; i < to; ++i) {
            if (m_rows[i] == node)
                return i;
        }
        return -1;
    };
    constexpr int Near = 64;
    // With the last hit at row 1000, this looks through rows 936 to 1063 first.
    int found = look(m_lastHit - Near, m_lastHit + Near);
    if (found < 0)
        found = look(screenTop, screenTop + screenRows);
    if (found < 0) {
        const auto at = std::find(m_rows.rbegin(), m_rows.rend(), node);
        // A reverse iterator at index i gives rend() - at == i + 1; for a node at index 5, rend()
        // - at is 6, so found is 5.
        found = at == m_rows.rend() ? -1 : static_cast<int>(m_rows.rend() - at) - 1;
    }
    if (found >= 0)
        m_lastHit = found;
    return found;
}

int ShownRows::depthOf(NodeId node) const
{
    // m_levels stores depth + 1 so that 0 can mean not listed.
    if (shown(node))
        return static_cast<int>(m_levels[node]) - 1;
    // An unlisted node has no stored depth, so its ancestors are counted one by one; this needs a
    // model.
    int depth = 0;
    for (NodeId above = m_model->tree().parentNode(node); above != NoNode;
         above = m_model->tree().parentNode(above))
        ++depth;
    return depth;
}

void ShownRows::setLevel(NodeId node, int depth)
{
    if (node >= m_levels.size())
        m_levels.resize(std::max<std::size_t>(node + 1, m_levels.size() * 3 / 2), 0);
    m_levels[node] = static_cast<std::uint32_t>(depth) + 1;
}

void ShownRows::collectBelow(NodeId dir, int depth, std::vector<NodeId> &rows)
{
    // Depth first without recursion: a tree may be thousands of levels deep.
    struct Level {
        QModelIndex parent;
        int next;
        int count;
    };
    const QModelIndex top = dir == NoNode ? QModelIndex() : m_model->indexOf(dir);
    std::vector<Level> stack{{top, 0, m_model->rowCount(top)}};
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.next >= level.count) {
            stack.pop_back();
            continue;
        }
        const QModelIndex child = m_model->index(level.next++, 0, level.parent);
        const NodeId node = m_model->nodeOf(child);
        rows.push_back(node);
        // The stack holds one entry per open level, so the direct children of `dir` get `depth`
        // and each level below adds one.
        setLevel(node, depth + static_cast<int>(stack.size()) - 1);
        // Files never descend, and a directory contributes rows only when the view reports it open
        // and it has published rows.
        if (m_model->tree().kind(node) != NodeKind::File && m_isOpen(child)) {
            if (const int count = m_model->rowCount(child); count > 0)
                stack.push_back({child, 0, count});
        }
    }
}

void ShownRows::insertRows(int at, const std::vector<NodeId> &rows)
{
    m_rows.insert(m_rows.begin() + at, rows.begin(), rows.end());
    // m_listed gets the nodes in the order they arrive, not in the order of their rows.
    m_listed.insert(m_listed.end(), rows.begin(), rows.end());
}

ShownRows::NodeId ShownRows::lastIn(NodeId node, bool assumeOpen) const
{
    for (;;) {
        if (m_model->tree().kind(node) == NodeKind::File)
            return node;
        const QModelIndex index = m_model->indexOf(node);
        if (!assumeOpen && !m_isOpen(index))
            return node;
        const int count = m_model->rowCount(index);
        if (count == 0)
            return node;
        node = m_model->nodeOf(m_model->index(count - 1, 0, index));
        // Only the first node may be assumed open; the view is asked about every node below it.
        assumeOpen = false;
    }
}

bool ShownRows::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (!m_model)
        return true;
    const NodeId holder = m_model->nodeOf(parent);
    // NoNode means top-level rows, which are always listed; elsewhere the holder must be listed
    // and open.
    if (holder != NoNode && !(shown(holder) && m_isOpen(parent)))
        return true; // under a closed directory: nothing listed

    // New rows follow everything listed in the directory so far, which is
    // the end of the list while a walk adds them.
    int at = 0;
    if (start > 0) {
        const NodeId before = m_model->nodeOf(m_model->index(start - 1, 0, parent));
        // Rows published from row 3 go straight after the last listed row of row 2's branch,
        // however deep that branch is open.
        at = rowOf(lastIn(before, false)) + 1;
    } else if (holder != NoNode) {
        at = rowOf(holder) + 1;
    }
    // An `at` of 0 is only valid for top-level rows starting at row 0; in any other case rowOf()
    // failed.
    if (at <= 0 && (start > 0 || holder != NoNode))
        return false;
    const int depth = holder == NoNode ? 0 : depthOf(holder) + 1;
    std::vector<NodeId> added;
    added.reserve(end - start + 1);
    for (int row = start; row <= end; ++row) {
        const QModelIndex child = m_model->index(row, 0, parent);
        const NodeId node = m_model->nodeOf(child);
        added.push_back(node);
        setLevel(node, depth);
        // A directory the view already shows open brings its published rows along with it.
        if (m_model->tree().kind(node) != NodeKind::File && m_isOpen(child))
            collectBelow(node, depth + 1, added);
    }
    insertRows(at, added);
    return true;
}

bool ShownRows::opened(const QModelIndex &dir)
{
    const NodeId node = m_model ? m_model->nodeOf(dir) : NoNode;
    if (!shown(node))
        return true;
    const int at = rowOf(node);
    if (at < 0)
        return false;
    std::vector<NodeId> added;
    collectBelow(node, depthOf(node) + 1, added);
    insertRows(at + 1, added);
    return true;
}

bool ShownRows::closed(const QModelIndex &dir)
{
    const NodeId node = m_model ? m_model->nodeOf(dir) : NoNode;
    if (!shown(node))
        return true;
    const int at = rowOf(node);
    if (at < 0)
        return false;
    const NodeId last = lastIn(node, true);
    if (last == node)
        return true;
    // The branch ends at its last listed row; if that row is missing, the list and the model
    // disagree.
    const auto end = std::find(m_rows.begin() + at + 1, m_rows.end(), last);
    if (end == m_rows.end())
        return false;
    // Clears the depth of every removed row, including the last one, so shown() turns false for
    // each of them.
    for (auto gone = m_rows.begin() + at + 1; gone != end + 1; ++gone)
        m_levels[*gone] = 0;
    m_rows.erase(m_rows.begin() + at + 1, end + 1);
    m_unlisted = true;
    return true;
}

} // namespace vastrel::views
