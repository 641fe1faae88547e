/*
 * Gives the directory tree view a screen-reader view as a one-column table of the rows it shows.
 * treeFactory hands QAccessible a DirectoryTreeAccessible per DirectoryTreeView. Each row's
 * interface is a RowAccessible, made in nodeInterface when first asked for, registered with
 * QAccessible and cached in m_rows by node id, so it follows its node as rows move. The view's
 * modelGeneration ties interfaces to one set of nodes. A row records the generation it was made in
 * and reads as invalid once that changes, and dropStale empties the cache on the next lookup. The
 * view's nodeAtRow and rowOfNode translate between positions and nodes in both directions.
 */
#include "views/DirectoryTreeAccessible.h"

#include "views/DirectoryTreeView.h"
#include "views/ScrollReportLimit.h"
#include "views/model/DirectoryTreeModel.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QWindow>

namespace vastrel::views {

using analysis::NodeId;
using analysis::NoNode;

namespace {

// One row of the tree, standing for its node: the node's text as its name,
// its depth in its description, its place among the shown rows, and whether
// it is selected, has the cursor, and can be or is expanded.
class RowAccessible final : public QAccessibleInterface,
                            public QAccessibleTableCellInterface,
                            public QAccessibleActionInterface {
    // Gives the class tr(), used for the level text in the description.
    Q_DECLARE_TR_FUNCTIONS(RowAccessible)

public:
    // The view is dereferenced here, so it must not be null. The generation taken now is what
    // isValid compares against.
    RowAccessible(DirectoryTreeView *view, NodeId node)
        : m_view(view), m_node(node), m_generation(view->modelGeneration())
    {
    }

    bool isValid() const override
    {
        // The generation check catches a replaced set of nodes even when the old id still falls
        // below the new node count.
        return m_view && m_view->treeModel() && m_view->modelGeneration() == m_generation &&
               m_node < m_view->treeModel()->tree().nodeCount();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        const DirectoryTreeModel &model = *m_view->treeModel();
        switch (kind) {
        case QAccessible::Name:
            return model.text(m_node);
        case QAccessible::Description: {
            // Levels count from 1 at the drive, as screen readers say them.
            QString description = tr("Level %1").arg(m_view->depthOfNode(m_node) + 1);
            const QString why = model.indexOf(m_node).data(Qt::ToolTipRole).toString();
            // The tooltip is appended only when there is one, giving for example "Level 3."
            // followed by the tooltip text.
            if (!why.isEmpty())
                description += QStringLiteral(". ") + why;
            return description;
        }
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect shown = m_view->visualRect(index());
        if (!shown.isValid())
            return {};
        return QRect(m_view->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QModelIndex at = index();
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        state.focused = m_view->hasFocus() && m_view->currentIndex() == at;
        // Only a node that has children in the model reports expandable, and then either expanded
        // or collapsed.
        if (m_view->treeModel()->rowCount(at) > 0) {
            state.expandable = true;
            state.expanded = m_view->isExpanded(at);
            state.collapsed = !state.expanded;
        }
        const QRect shown = m_view->visualRect(at);
        state.offscreen = !shown.isValid() || !m_view->viewport()->rect().intersects(shown);
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel() &&
               m_view->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    // The row is looked up from the node on every call, so it follows the node when rows arrive
    // above it.
    int rowIndex() const override { return isValid() ? m_view->rowOfNode(m_node) : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // QAccessibleActionInterface: put the cursor on the row; show its File
    // Info (as Return does); open or close a directory.
    QStringList actionNames() const override
    {
        QStringList names{setFocusAction(), pressAction()};
        // Toggle is offered only for a node that has children, the same test state() uses for
        // expandable.
        if (isValid() && m_view->treeModel()->rowCount(index()) > 0)
            names << toggleAction();
        return names;
    }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        const QModelIndex at = index();
        // Press also makes the row current before treeDoubleClicked is emitted, so the signal's
        // receivers see this row as the current one.
        if (name == setFocusAction() || name == pressAction()) {
            m_view->setFocus();
            m_view->setCurrentIndex(at);
        }
        if (name == pressAction())
            emit m_view->treeDoubleClicked();
        // Flips the row between expanded and collapsed.
        if (name == toggleAction())
            m_view->setExpanded(at, !m_view->isExpanded(at));
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == pressAction())
            return {QStringLiteral("Return")};
        return {};
    }

private:
    QModelIndex index() const { return m_view->treeModel()->indexOf(m_node); }

    QPointer<DirectoryTreeView> m_view;
    NodeId m_node;
    std::uint64_t m_generation;
};

// Answers only for the key naming DirectoryTreeView and an object that really is one. nullptr lets
// other factories answer.
QAccessibleInterface *treeFactory(const QString &key, QObject *object)
{
    if (key == QLatin1String(DirectoryTreeView::staticMetaObject.className())) {
        if (auto *view = qobject_cast<DirectoryTreeView *>(object))
            return new DirectoryTreeAccessible(view);
    }
    return nullptr;
}

} // namespace

void installTreeAccessibility()
{
    // Initialised once per process, so repeated calls install the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(treeFactory);
        return true;
    }();
    (void)installed;
    // This call sits outside the once-only block, so it runs on every call.
    ScrollReportLimit::install();
}

// Starts with the view's current generation, so rows made now are not dropped at once by
// dropStale.
DirectoryTreeAccessible::DirectoryTreeAccessible(DirectoryTreeView *view)
    : QAccessibleWidget(view, QAccessible::Tree), m_generation(view->modelGeneration())
{
}

DirectoryTreeAccessible::~DirectoryTreeAccessible()
{
    forgetRows();
}

void DirectoryTreeAccessible::forgetRows() const
{
    // Every cached row was registered, so each is deleted through QAccessible. The clear then
    // keeps dead ids out of the cache.
    for (const QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
    m_rows.clear();
}

DirectoryTreeView *DirectoryTreeAccessible::view() const
{
    return qobject_cast<DirectoryTreeView *>(object());
}

void DirectoryTreeAccessible::dropStale() const
{
    const DirectoryTreeView *tree = view();
    // Does nothing while the generation is unchanged, or when the view is gone.
    if (!tree || tree->modelGeneration() == m_generation)
        return;
    forgetRows();
    m_generation = tree->modelGeneration();
}

QAccessibleInterface *DirectoryTreeAccessible::nodeInterface(NodeId node) const
{
    DirectoryTreeView *tree = view();
    // NoNode, which nodeAtRow gives for a row outside the view, yields no interface.
    if (!tree || node == NoNode)
        return nullptr;
    // Stale rows are dropped before the lookup, so an id reused by a new generation never gets the
    // old generation's interface.
    dropStale();
    if (const auto known = m_rows.constFind(node); known != m_rows.cend()) {
        if (QAccessibleInterface *row = QAccessible::accessibleInterface(*known))
            return row;
    }
    auto *row = new RowAccessible(tree, node);
    m_rows.insert(node, QAccessible::registerAccessibleInterface(row));
    return row;
}

QAccessibleInterface *DirectoryTreeAccessible::rowInterface(int row) const
{
    const DirectoryTreeView *tree = view();
    return tree ? nodeInterface(tree->nodeAtRow(row)) : nullptr;
}

QAccessibleInterface *DirectoryTreeAccessible::child(int index) const
{
    return rowInterface(index);
}

// Counts only the rows the view shows, not every node in the tree.
int DirectoryTreeAccessible::childCount() const
{
    const DirectoryTreeView *tree = view();
    return tree ? tree->shownRowCount() : 0;
}

int DirectoryTreeAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *row = dynamic_cast<const RowAccessible *>(child);
    if (!row || row->parent() != this)
        return -1;
    // A row that has gone invalid reports -1 here.
    return row->rowIndex();
}

QAccessibleInterface *DirectoryTreeAccessible::childAt(int x, int y) const
{
    const DirectoryTreeView *tree = view();
    if (!tree || !tree->treeModel())
        return nullptr;
    const QModelIndex at = tree->indexAt(tree->viewport()->mapFromGlobal(QPoint(x, y)));
    return nodeInterface(tree->treeModel()->nodeOf(at));
}

QAccessibleInterface *DirectoryTreeAccessible::focusChild() const
{
    const DirectoryTreeView *tree = view();
    if (!tree || !tree->treeModel())
        return nullptr;
    const NodeId current = tree->treeModel()->nodeOf(tree->currentIndex());
    // Reported only when the current node is shown; a node inside a collapsed directory has no
    // row.
    return tree->rowOfNode(current) >= 0 ? nodeInterface(current) : nullptr;
}

void *DirectoryTreeAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface *DirectoryTreeAccessible::cellAt(int row, int column) const
{
    // Only column 0 exists, so the row's interface is the cell.
    return column == 0 ? rowInterface(row) : nullptr;
}

int DirectoryTreeAccessible::selectedCellCount() const
{
    // With one column, the selected cells number the same as the selected rows.
    return int(selectedRows().size());
}

QList<QAccessibleInterface *> DirectoryTreeAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    for (const int row : selectedRows())
        cells << rowInterface(row);
    return cells;
}

QString DirectoryTreeAccessible::columnDescription(int column) const
{
    const DirectoryTreeView *tree = view();
    // The single column takes its caption from the view's accessible name.
    return column == 0 && tree ? tree->accessibleName() : QString();
}

int DirectoryTreeAccessible::selectedRowCount() const
{
    return int(selectedRows().size());
}

int DirectoryTreeAccessible::rowCount() const
{
    return childCount();
}

QList<int> DirectoryTreeAccessible::selectedRows() const
{
    const DirectoryTreeView *tree = view();
    // At most one row counts as selected: the view's selected node, and only while it is shown.
    const int row = tree ? tree->rowOfNode(tree->selectedNode()) : -1;
    return row >= 0 ? QList<int>{row} : QList<int>{};
}

bool DirectoryTreeAccessible::isRowSelected(int row) const
{
    const DirectoryTreeView *tree = view();
    // The NoNode check stops a row outside the view, whose node is also NoNode, from matching an
    // empty selection.
    return tree && tree->selectedNode() != NoNode && tree->nodeAtRow(row) == tree->selectedNode();
}

bool DirectoryTreeAccessible::selectRow(int row)
{
    DirectoryTreeView *tree = view();
    const NodeId node = tree ? tree->nodeAtRow(row) : NoNode;
    if (node == NoNode)
        return false;
    // Once nodeAtRow has returned a real node, treeModel is taken as present and the node's index
    // becomes current.
    tree->setCurrentIndex(tree->treeModel()->indexOf(node));
    return true;
}

void DirectoryTreeAccessible::modelChange(QAccessibleTableModelChangeEvent *event)
{
    // Only a reset drops the cached rows. Other change kinds number rows per directory, and the
    // interfaces, keyed by node, follow their rows anyway.
    if (event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset)
        forgetRows();
}

} // namespace vastrel::views
