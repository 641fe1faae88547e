/*
 * Keeps the view's model, its expanded state and its list of shown rows in step. setModel() wires
 * up a DirectoryTreeModel and drops everything kept for the previous one. m_open holds one open
 * bit per node, and ShownRows lists the visible rows. When one directory opens, closes or gains
 * rows, expand() and collapse() emit signals that lead to showRowsBelow() and hideRowsBelow(),
 * which patch that list in place; changes to many nodes at once rebuild it through doItemsLayout()
 * instead. rowsUpdated() merges the repaints and puts the scroll range off to a queued call, and
 * accessibility events go out only for the focused tree's rows.
 */
#include "views/DirectoryTreeView.h"

#include "platform/widgets/AtSpiStateChange.h"
#include "views/TreeAccessibleReports.h"
#include "views/model/DirectoryTreeModel.h"

#include <QAccessible>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <utility>

namespace vastrel::views {

using analysis::NoNode;

DirectoryTreeView::DirectoryTreeView(QWidget *parent) : QAbstractItemView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The selected node stays as plainly marked when the tree loses the focus.
    QPalette colours = palette();
    // Copying the Active colours into the Inactive group is what keeps the highlight unchanged
    // when the focus leaves.
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);

    // repaintSoon() starts this one-shot timer for a put-off repaint, and its timeout just updates
    // the viewport.
    m_repaint.setSingleShot(true);
    connect(&m_repaint, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));

    // Every directory opened or closed on its own, whoever does it, passes
    // through these; a change of many at once lists the rows again.
    connect(this, &DirectoryTreeView::expanded, this, &DirectoryTreeView::showRowsBelow);
    connect(this, &DirectoryTreeView::collapsed, this, &DirectoryTreeView::hideRowsBelow);
}

void DirectoryTreeView::setTreeModel(DirectoryTreeModel *model)
{
    setModel(model);
}

void DirectoryTreeView::setModel(QAbstractItemModel *model)
{
    // The old model's connections go first, so its signals no longer reach this view.
    for (const auto &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_rowHeight = 0;
    // Node ids from the previous model are now stale; modelGeneration() lets holders of ids notice
    // this.
    ++m_generation;
    m_scrolledTo = QPersistentModelIndex();
    m_open.clear();
    // qobject_cast yields nullptr for any other model class, so the base class is detached too.
    m_model = qobject_cast<DirectoryTreeModel *>(model);
    m_rows.setModel(m_model);
    QAbstractItemView::setModel(m_model);
    if (!m_model)
        return;
    m_modelConnections = {
        connect(m_model, &DirectoryTreeModel::expandRequested, this,
                &DirectoryTreeView::expandAndShow),
        // The rows name nodes that a reset removes: forget them first.
        connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] {
                    // The widths are kept per node id, so they are dropped along with the rows and
                    // the open bits.
                    m_rows.clear();
                    m_open.clear();
                    ++m_generation;
                    m_widths.clear();
                }),
    };
}

analysis::NodeId DirectoryTreeView::selectedNode() const
{
    if (!m_model || !selectionModel())
        return NoNode;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // With single selection, the first selected index is the one selected row.
    return selected.isEmpty() ? NoNode : m_model->nodeOf(selected.first());
}

int DirectoryTreeView::shownRowCount() const
{
    // A pending delayed rebuild runs first, so the count matches the model as it is now;
    // const_cast is needed because Qt's method is non-const.
    const_cast<DirectoryTreeView *>(this)->executeDelayedItemsLayout();
    return m_rows.size();
}

analysis::NodeId DirectoryTreeView::nodeAtRow(int row) const
{
    return row >= 0 && row < shownRowCount() ? m_rows.at(row) : NoNode;
}

int DirectoryTreeView::rowOfNode(NodeId node) const
{
    const_cast<DirectoryTreeView *>(this)->executeDelayedItemsLayout();
    return rowOf(node);
}

int DirectoryTreeView::depthOfNode(NodeId node) const
{
    // A node beyond the model's tree gets depth 0 rather than a lookup in the rows.
    return m_model && node < m_model->tree().nodeCount() ? m_rows.depthOf(node) : 0;
}

// ---- The expanded state ----------------------------------------------------

bool DirectoryTreeView::isExpanded(const QModelIndex &index) const
{
    const NodeId node = m_model ? m_model->nodeOf(index) : NoNode;
    // m_open may be shorter than the tree, and any node past its end reads as closed.
    return node < m_open.size() && m_open[node];
}

bool DirectoryTreeView::setOpen(NodeId node, bool open)
{
    // The caller must have a model. Files never open, so asking to open one changes nothing.
    if (node == NoNode || m_model->tree().kind(node) == NodeKind::File)
        return false;
    if (node >= m_open.size()) {
        if (!open)
            return false;
        // The vector is grown to at least the node count, so later nodes fit without another
        // resize. For example, node 7 in a tree of 5 nodes gives a size of 8.
        m_open.resize(std::max<std::size_t>(node + 1, m_model->tree().nodeCount()));
    }
    if (m_open[node] == open)
        return false;
    m_open[node] = open;
    return true;
}

void DirectoryTreeView::setExpanded(const QModelIndex &index, bool expanded)
{
    if (expanded)
        expand(index);
    else
        collapse(index);
}

void DirectoryTreeView::expand(const QModelIndex &index)
{
    if (m_model && setOpen(m_model->nodeOf(index), true))
        emit expanded(index);
}

void DirectoryTreeView::collapse(const QModelIndex &index)
{
    if (m_model && setOpen(m_model->nodeOf(index), false))
        emit collapsed(index);
}

void DirectoryTreeView::expandAll()
{
    expandToDepth(INT_MAX);
}

void DirectoryTreeView::expandToDepth(int depth)
{
    if (!m_model)
        return;
    // A node's parent comes before it, so one pass finds every depth.
    const DirectoryTree &tree = m_model->tree();
    // Each node's depth is its parent's depth plus one. This works in a single pass because a
    // parent's id is lower than its children's.
    std::vector<std::uint32_t> depths(tree.nodeCount());
    // The vector is reset to all false, so every node not opened below, including those deeper
    // than `depth`, ends up collapsed.
    m_open.assign(tree.nodeCount(), false);
    for (NodeId node = 0; node < tree.nodeCount(); ++node) {
        const NodeId parent = tree.parentNode(node);
        depths[node] = parent == NoNode ? 0 : depths[parent] + 1;
        // A negative depth opens nothing. With depth 0 only the roots open; a root's child has
        // depth 1, which is greater than 0, so it stays closed.
        if (depth < 0 || depths[node] > std::uint32_t(depth) || tree.kind(node) == NodeKind::File)
            continue;
        const QModelIndex at = m_model->indexOf(node);
        // A directory with no rows yet stays closed.
        m_open[node] = at.isValid() && m_model->rowCount(at) > 0;
    }
    expandedStateChanged();
}

void DirectoryTreeView::collapseAll()
{
    m_open.clear();
    expandedStateChanged();
}

void DirectoryTreeView::expandedStateChanged()
{
    // This is a single full rebuild, with no expanded() or collapsed() signal for each node.
    doItemsLayout();
    viewport()->update();
}

void DirectoryTreeView::expandAndShow(const QModelIndexList &dirs, const QModelIndex &last)
{
    // The delayed layout runs first so that m_rows.shown() in openDownTo() answers for the current
    // rows.
    executeDelayedItemsLayout();
    for (const QModelIndex &dir : dirs)
        openDownTo(dir);
    if (last.isValid())
        scrollTo(last);
}

void DirectoryTreeView::openDownTo(const QModelIndex &dir)
{
    // Up only as far as the first directory that is shown and open: above
    // it everything is open already, however deep the tree.
    QModelIndexList closed;
    for (QModelIndex at = dir; at.isValid(); at = at.parent()) {
        const bool shown = m_rows.shown(m_model->nodeOf(at));
        if (shown && isExpanded(at))
            break;
        closed.append(at);
        if (shown)
            break;
    }
    // Expanding from the top down means each expand() finds its parent's rows already shown. For
    // example, if A is shown and open and B and C are not, `closed` holds C, then B, and B opens
    // before C.
    for (auto at = closed.crbegin(); at != closed.crend(); ++at)
        expand(*at);
}

void DirectoryTreeView::expandBranch(const QModelIndex &dir)
{
    // Listed again once at the end rather than at every directory opened.
    std::vector<QModelIndex> stack{dir};
    while (!stack.empty()) {
        const QModelIndex at = stack.back();
        stack.pop_back();
        // The caller must have a model. A node with no rows is not opened.
        const int count = m_model->rowCount(at);
        if (count == 0)
            continue;
        setOpen(m_model->nodeOf(at), true);
        // Children are pushed in reverse so they are popped, and so opened, in row order.
        for (int row = count - 1; row >= 0; --row)
            stack.push_back(m_model->index(row, 0, at));
    }
    expandedStateChanged();
}

// ---- The shown rows ---------------------------------------------------------

int DirectoryTreeView::rowOf(NodeId node) const
{
    return m_rows.rowOf(node, verticalScrollBar()->value(), pageRows() + 1);
}

bool DirectoryTreeView::layoutIfPending()
{
    // m_layouts changes only if a delayed rebuild ran. That rebuild already includes the change,
    // and patching the rows as well would apply it twice.
    const std::uint64_t before = m_layouts;
    executeDelayedItemsLayout();
    return m_layouts != before;
}

void DirectoryTreeView::rowsUpdated(bool matched)
{
    if (!matched)
        scheduleDelayedItemsLayout(); // list them again before use
    repaintSoon();
    // Only one syncScrollRange() is queued, however often the rows change within one pass.
    if (!m_rangeDue) {
        m_rangeDue = true;
        QMetaObject::invokeMethod(
            this, [this] { syncScrollRange(); }, Qt::QueuedConnection);
    }
}

void DirectoryTreeView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // Without a model there are no rows to patch.
    if (m_model && !layoutIfPending())
        rowsUpdated(m_rows.rowsInserted(parent, start, end));
}

void DirectoryTreeView::showRowsBelow(const QModelIndex &dir)
{
    if (!layoutIfPending())
        rowsUpdated(m_rows.opened(dir));
    reportExpandedChange(dir);
}

void DirectoryTreeView::hideRowsBelow(const QModelIndex &dir)
{
    if (!layoutIfPending())
        rowsUpdated(m_rows.closed(dir));
    reportExpandedChange(dir);
}

void DirectoryTreeView::reportExpandedChange(const QModelIndex &dir)
{
    // Only the row with the cursor: that is the one the user opens or closes
    // and a screen reader speaks; a walk opening folders by the thousand
    // tells nothing.
    if (!accessibleReportsWanted() || !hasFocus() || dir != currentIndex())
        return;
    const int row = m_model ? rowOfNode(m_model->nodeOf(dir)) : -1;
    if (row < 0)
        return;
    // Both flags are marked as changed; the new state is read through isExpanded().
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent report(this, changed);
    report.setChild(row); // the accessible interface's children are the rows
    reportAccessible(&report);
    // Qt 6.4 does not pass this change on to the desktop's accessibility bus.
    if (QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(this))
        platform::tellAtSpiStateChange(tree->child(row), QStringLiteral("expanded"),
                                       isExpanded(dir));
}

void DirectoryTreeView::doItemsLayout()
{
    // This counts rebuilds for layoutIfPending(), and the count must change before the rebuild
    // runs.
    ++m_layouts;
    m_rows.rebuild();
    // Setting the height to 0 makes lineHeight() measure it again on the first row.
    m_rowHeight = 0;
    // Measured again: the font or the style may have changed.
    m_widths.clear();
    m_textRoom = -1;
    QAbstractItemView::doItemsLayout(); // scroll range and repaint
    // A list that was just rebuilt matches the model, so no further layout is scheduled.
    rowsUpdated(true);
}

void DirectoryTreeView::reset()
{
    m_rows.clear();
    m_open.clear();
    m_rowHeight = 0;
    QAbstractItemView::reset();
    rowsUpdated(true);
}

void DirectoryTreeView::repaintSoon()
{
    if (m_repaint.isActive())
        return; // already due
    // Before the first paint, `since` counts as a full interval, so the update happens at once. If
    // the last paint was 15 ms ago, the timer is set to 25 ms.
    const qint64 since = m_lastPaint.isValid() ? m_lastPaint.elapsed() : RepaintEveryMs;
    if (since >= RepaintEveryMs)
        viewport()->update();
    else
        m_repaint.start(int(RepaintEveryMs - since));
}

void DirectoryTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    viewport()->update();
    // Focus events go only to a focused tree.
    if (current.isValid() && hasFocus())
        reportRow(current, QAccessible::Focus);
}

void DirectoryTreeView::selectionChanged(const QItemSelection &selected,
                                         const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    const QModelIndexList now = selected.indexes();
    // With single selection, at most one row is newly selected.
    if (!now.isEmpty())
        reportRow(now.first(), QAccessible::Selection);
}

void DirectoryTreeView::reportRow(const QModelIndex &index, int event)
{
    if (!accessibleReportsWanted())
        return;
    // A node that is not shown has row -1, and nothing is reported for it.
    const int row = m_model ? rowOfNode(m_model->nodeOf(index)) : -1;
    if (row < 0)
        return;
    QAccessibleEvent report(this, QAccessible::Event(event));
    report.setChild(row); // the accessible interface's children are the rows
    reportAccessible(&report);
}

} // namespace vastrel::views
